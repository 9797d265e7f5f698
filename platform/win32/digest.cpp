// Digests on Windows: the system's cryptographic service provider.
#include "platform/digest.h"

#include <windows.h>
#include <wincrypt.h>

namespace tav::platform {
namespace {

// Releases the provider and the hash object on every way out.
struct HashObjects {
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  ~HashObjects() {
    if (hash) CryptDestroyHash(hash);
    if (provider) CryptReleaseContext(provider, 0);
  }
};

}  // namespace

bool md5_digest(const void* data, std::size_t n, std::uint8_t (&out)[kMd5Bytes]) {
  HashObjects h;
  if (!CryptAcquireContextW(&h.provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
    return false;
  if (!CryptCreateHash(h.provider, CALG_MD5, 0, 0, &h.hash)) return false;
  const BYTE* p = static_cast<const BYTE*>(data);
  while (n > 0) {
    DWORD part = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
    if (!CryptHashData(h.hash, p, part, 0)) return false;
    p += part;
    n -= part;
  }
  DWORD length = kMd5Bytes;
  return CryptGetHashParam(h.hash, HP_HASHVAL, out, &length, 0) && length == kMd5Bytes;
}

}  // namespace tav::platform
