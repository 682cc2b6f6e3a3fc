#include "platform/UpdateSignature.h"

#include <sodium.h>

#include <cstdio>
#include <sys/stat.h>

namespace Platform {

bool VerifyFileSignature(const std::string& path, const std::string& signature, const std::string& publicKey,
    long long maxBytes)
{
    static_assert(kSignaturePublicKeyBytes == crypto_sign_PUBLICKEYBYTES, "Ed25519 key size");
    static_assert(kSignatureBytes == crypto_sign_BYTES, "Ed25519 signature size");
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    if (sodium_init() < 0)
        return false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes) {
        std::fclose(file);
        return false;
    }
    // Plain Ed25519 signs the whole message, so the file is read whole.
    std::string bytes;
    bytes.resize(size_t(info.st_size));
    const size_t read = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    const bool atEnd = std::fgetc(file) == EOF;
    std::fclose(file);
    if (read != bytes.size() || !atEnd)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
               reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
               reinterpret_cast<const unsigned char*>(publicKey.data()))
        == 0;
}

} // namespace Platform
