// The files an engine update hands out, as bytes: a catalogue of engines
// with the given names (each with an address, a hit pattern and a page
// variable, so every part of a record is written) and an update description.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/catalogue.h"
#include "store/catalogue_signature.h"
#include "store/record_stream.h"
#include "store/update_info.h"

namespace orvine::test {

inline std::string CatalogueBytes(const std::vector<std::string>& names, int32_t version) {
  EngineList engines = CreateEngineList();
  for (const std::string& name : names) {
    auto engine = CreateEngine();
    engine->name = name;
    engine->url = "https://" + name + ".example/";
    engine->file = name;
    engine->action = "https://" + name + ".example/search?q=__";
    engine->format = "<a href=\"__\">__</a>";
    auto variable = CreatePageVariable();
    variable->pattern = "next=__&";
    engine->variables.Append(std::move(variable));
    engines.Append(std::move(engine));
  }
  return WriteToString([&](RecordStream& s) { WriteCatalogue(engines, s, version); });
}

inline std::string DescriptionBytes(int32_t version, const std::vector<std::string>& addresses) {
  UpdateInfo info;
  info.version = version;
  for (const std::string& a : addresses) info.addresses.Append(std::string(a));
  return WriteToString([&](RecordStream& s) { WriteUpdateInfo(info, s); });
}

// The development key pair of tools/, which a development build trusts.
inline std::string DevelopmentKeyFile(bool privateHalf = true) {
  return std::string(ORVINE_SOURCE_DIR) +
         (privateHalf ? "/tools/dev-catalogue-key.pem" : "/tools/dev-catalogue-key.pub.pem");
}

// The detached signature of bytes by the private key in PEM file keyFile.
inline std::string SignatureOf(const std::string& bytes,
                               const std::string& keyFile = DevelopmentKeyFile()) {
  std::ifstream in(keyFile, std::ios::binary);
  const std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string signature, error;
  if (SignCatalogue(bytes, key, signature, error) != kDone) return "cannot sign: " + error;
  return signature;
}

// A fresh Ed25519 private key in PEM form: a key the program does not trust.
inline std::string NewKeyPem() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  BIO* bio = BIO_new(BIO_s_mem());
  std::string pem;
  if (key != nullptr && bio != nullptr &&
      PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    pem.assign(data, static_cast<std::size_t>(size));
  }
  BIO_free(bio);
  EVP_PKEY_free(key);
  return pem;
}

}  // namespace orvine::test
