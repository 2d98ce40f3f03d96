/*
 * Checks and makes detached Ed25519 signatures over the raw bytes of a catalogue with OpenSSL.
 * Both directions take the same path: PEM text is wrapped in a memory BIO, parsed into a key,
 * narrowed to Ed25519 and used in a single call over the whole catalogue. OpenSSL objects are held
 * in unique_ptrs, so an early return frees whatever was made so far.
 */
#include "store/catalogue_signature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "store/catalogue_key.h"

namespace orvine {

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// BIO_new_mem_buf does not copy: the BIO reads pem's own bytes, so they must outlive it.
std::unique_ptr<BIO, BioFree> MemoryBio(std::string_view pem) {
  return std::unique_ptr<BIO, BioFree>(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
}

// Only an Ed25519 key: a key of another kind would verify with a digest we
// did not choose.
Key OnlyEd25519(EVP_PKEY* key) {
  // Owned before the check, so a key of another kind is freed here; null from a failed parse stays
  // null.
  Key owned(key);
  if (owned && EVP_PKEY_get_id(owned.get()) != EVP_PKEY_ED25519) owned.reset();
  return owned;
}

}  // namespace

std::string_view TrustedCatalogueKey() {
  return kTrustedCatalogueKeyPem;
}

bool TrustedCatalogueKeyIsDevelopment() {
  return kTrustedCatalogueKeyIsDevelopment;
}

Status VerifyCatalogueSignature(std::string_view catalogue, std::string_view signature,
                                std::string_view publicKeyPem) {
  if (signature.size() != kCatalogueSignatureSize) return kFailed;
  auto bio = MemoryBio(publicKeyPem);
  if (!bio) return kFailed;
  Key key = OnlyEd25519(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  Context context(EVP_MD_CTX_new());
  if (!key || !context) return kFailed;
  // No digest is named because Ed25519 does its own hashing and OpenSSL refuses one.
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return kFailed;
  const int verified = EVP_DigestVerify(
      context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
      reinterpret_cast<const unsigned char*>(catalogue.data()), catalogue.size());
  // A mismatch gives 0 and other errors may be negative, so only exactly 1 counts as valid.
  return verified == 1 ? kDone : kFailed;
}

Status SignCatalogue(std::string_view catalogue, std::string_view privateKeyPem,
                     std::string& signature, std::string& error) {
  auto bio = MemoryBio(privateKeyPem);
  Key key;
  if (bio) key = OnlyEd25519(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key) {
    error = "not an Ed25519 private key in PEM form";
    return kFailed;
  }
  Context context(EVP_MD_CTX_new());
  // Goes in as the room in made and comes back as the bytes written.
  std::size_t length = kCatalogueSignatureSize;
  std::string made(kCatalogueSignatureSize, '\0');
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(made.data()), &length,
                     reinterpret_cast<const unsigned char*>(catalogue.data()),
                     catalogue.size()) != 1 ||
      length != kCatalogueSignatureSize) {
    error = "signing failed";
    return kFailed;
  }
  // Assigned only on success, so a failure leaves the caller's signature untouched.
  signature = std::move(made);
  return kDone;
}

}  // namespace orvine
