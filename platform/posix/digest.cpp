// Digests without Windows: OpenSSL's EVP interface.
#include "platform/digest.h"

#include <openssl/evp.h>

namespace tav::platform {

bool md5_digest(const void* data, std::size_t n, std::uint8_t (&out)[kMd5Bytes]) {
  unsigned int length = 0;
  return EVP_Digest(data, n, out, &length, EVP_md5(), nullptr) == 1 && length == kMd5Bytes;
}

}  // namespace tav::platform
