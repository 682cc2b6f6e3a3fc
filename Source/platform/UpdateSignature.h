#pragma once

#include <string>

namespace Platform {

// Sizes of the publisher's Ed25519 key and of a detached signature.
inline constexpr int kSignaturePublicKeyBytes = 32;
inline constexpr int kSignatureBytes = 64;

// True only when signature is a valid Ed25519 signature (the plain form, as
// "openssl pkeyutl -sign -rawin" makes it) of the whole file under the
// 32-byte public key. A key or signature of the wrong size, a file that
// cannot be read whole or one larger than maxBytes is never valid.
bool VerifyFileSignature(const std::string& path, const std::string& signature, const std::string& publicKey,
    long long maxBytes);

} // namespace Platform
