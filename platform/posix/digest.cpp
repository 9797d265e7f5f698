// Digests without Windows: the crypto library's EVP interface, loaded on first use.
#include "platform/digest.h"

#include "platform/posix/digest_library.h"

namespace tav::platform {

bool md5_digest(const void* data, std::size_t n, std::uint8_t (&out)[kMd5Bytes]) {
  const DigestLibrary* l = digest_library();
  if (!l) return false;
  unsigned int length = 0;
  return l->digest(data, n, out, &length, l->md5(), nullptr) == 1 && length == kMd5Bytes;
}

}  // namespace tav::platform
