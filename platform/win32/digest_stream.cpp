// Streamed digests through the Windows cryptographic service provider (full RSA provider, a
// verify-only context); an HMAC imports its key blob as the provider's HMAC key.
#include "platform/digest_stream.h"

#include <windows.h>
#include <wincrypt.h>

namespace tav::platform {
namespace {

// Every kind other than MD2 and MD5 maps to SHA-1.
ALG_ID algorithm_of(DigestKind kind) {
  switch (kind) {
    case DigestKind::kMd2: return CALG_MD2;
    case DigestKind::kMd5: return CALG_MD5;
    default: return CALG_SHA1;
  }
}

}  // namespace

// The hash and key go before the provider that made them; each only if set, so a start that failed
// partway releases just what it got.
DigestStream::~DigestStream() {
  if (state_) CryptDestroyHash(reinterpret_cast<HCRYPTHASH>(state_));
  if (key_) CryptDestroyKey(reinterpret_cast<HCRYPTKEY>(key_));
  if (provider_) CryptReleaseContext(reinterpret_cast<HCRYPTPROV>(provider_), 0);
}

// Each handle is stored as soon as it is acquired, so the destructor frees it after a later step
// fails; fault_ records which step that was.
bool DigestStream::start(DigestKind kind, const std::vector<std::uint8_t>* key_blob) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
    fault_ = DigestFault::kProvider;
    return false;
  }
  provider_ = reinterpret_cast<void*>(provider);
  HCRYPTKEY key = 0;
  if (key_blob) {
    // The key comes before the hash because an HMAC hash object is created from it.
    if (!CryptImportKey(provider, key_blob->data(), static_cast<DWORD>(key_blob->size()), 0,
                        CRYPT_IPSEC_HMAC_KEY, &key)) {
      fault_ = DigestFault::kKeyImport;
      return false;
    }
    key_ = reinterpret_cast<void*>(key);
  }
  HCRYPTHASH hash = 0;
  // With a key the hash is CALG_HMAC, and the kind only names the inner algorithm, set next
  // through HMAC_INFO before any data is hashed.
  if (!CryptCreateHash(provider, key_blob ? CALG_HMAC : algorithm_of(kind), key, 0, &hash)) {
    fault_ = DigestFault::kCreateHash;
    return false;
  }
  state_ = reinterpret_cast<void*>(hash);
  if (key_blob) {
    HMAC_INFO info{};
    info.HashAlgid = algorithm_of(kind);
    if (!CryptSetHashParam(hash, HP_HMAC_INFO, reinterpret_cast<const BYTE*>(&info), 0)) {
      fault_ = DigestFault::kHashParameters;
      return false;
    }
  }
  return true;
}

bool DigestStream::update(const void* data, std::size_t n) {
  if (CryptHashData(reinterpret_cast<HCRYPTHASH>(state_), static_cast<const BYTE*>(data),
                    static_cast<DWORD>(n), 0))
    return true;
  fault_ = DigestFault::kCompute;
  return false;
}

bool DigestStream::finish(std::vector<std::uint8_t>& out) {
  // 64 bytes holds each digest here (MD2 and MD5 16, SHA-1 20); n comes back as the real length
  // and out is cut to it, e.g. 20 for SHA-1.
  DWORD n = 64;
  out.assign(n, 0);
  if (!CryptGetHashParam(reinterpret_cast<HCRYPTHASH>(state_), HP_HASHVAL, out.data(), &n, 0)) {
    fault_ = DigestFault::kValue;
    return false;
  }
  out.resize(n);
  return true;
}

bool derive_key_blob(DigestKind hash, int key_algorithm, std::uint32_t bits,
                     std::string_view source, std::vector<std::uint8_t>& blob) {
  // key_algorithm indexes this table: 0 DES, 1 RC2, 2 RC4.
  constexpr ALG_ID kKeys[] = {CALG_DES, CALG_RC2, CALG_RC4};
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
    return false;
  HCRYPTHASH h = 0;
  HCRYPTKEY key = 0;
  DWORD n = 0;
  // The bit length sits in the upper 16 bits of the flags, e.g. 128 gives 0x00800000 |
  // CRYPT_EXPORTABLE. The first export, with a null buffer, only asks for the blob's size.
  bool ok = CryptCreateHash(provider, algorithm_of(hash), 0, 0, &h) &&
            CryptHashData(h, reinterpret_cast<const BYTE*>(source.data()),
                          static_cast<DWORD>(source.size()), 0) &&
            CryptDeriveKey(provider, kKeys[key_algorithm], h, (bits << 16) | CRYPT_EXPORTABLE,
                           &key) &&
            CryptExportKey(key, 0, PLAINTEXTKEYBLOB, 0, nullptr, &n);
  if (ok) {
    blob.assign(n, 0);
    // The second export writes the blob; the resize keeps the length it reports.
    ok = CryptExportKey(key, 0, PLAINTEXTKEYBLOB, 0, blob.data(), &n);
    blob.resize(n);
  }
  // Released on success and failure alike; the provider last.
  if (key) CryptDestroyKey(key);
  if (h) CryptDestroyHash(h);
  CryptReleaseContext(provider, 0);
  return ok;
}

}  // namespace tav::platform
