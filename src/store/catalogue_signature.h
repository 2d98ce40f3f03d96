// Engine catalogues are signed: the update puts a downloaded catalogue in
// place only when a detached Ed25519 signature of its bytes, fetched beside
// it (the catalogue's address with kCatalogueSignatureSuffix), was made by
// the key whose public half is built into the program. TLS only says which
// mirror served the file; the signature says who made it, so a mirror cannot
// send the user's queries to a host of its choosing.
//
// The trusted public key is chosen when the program is built (the CMake
// option ORVINE_CATALOGUE_PUBLIC_KEY, a PEM file). By default it is the
// development key of tools/dev-catalogue-key.pub.pem, whose private half is
// in the source tree: good for development and tests only, never for a
// release (README.md, "Signing a release catalogue").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/status.h"

namespace orvine {

// An Ed25519 signature: 64 raw bytes, as `openssl pkeyutl -sign -rawin`
// writes it.
inline constexpr std::size_t kCatalogueSignatureSize = 64;
inline constexpr std::string_view kCatalogueSignatureSuffix = ".sig";

// The public key (PEM) the program trusts, and whether it is the
// development key.
std::string_view TrustedCatalogueKey();
bool TrustedCatalogueKeyIsDevelopment();

// kDone when signature is a valid signature of catalogue by publicKeyPem
// (an Ed25519 public key in PEM form); kFailed for anything else, a key
// of another kind or a signature of the wrong size included.
[[nodiscard]] Status VerifyCatalogueSignature(
    std::string_view catalogue, std::string_view signature,
    std::string_view publicKeyPem = TrustedCatalogueKey());

// Signs catalogue with privateKeyPem (an Ed25519 private key in PEM form).
// kFailed with error set ("not an Ed25519 private key") when it cannot.
[[nodiscard]] Status SignCatalogue(std::string_view catalogue, std::string_view privateKeyPem,
                                   std::string& signature, std::string& error);

}  // namespace orvine
