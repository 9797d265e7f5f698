// Streamed digests through OpenSSL's EVP interface; HMAC keys come out of the plain-text key
// blob (an 8-byte header, the key length, the key bytes).
#include "platform/digest_stream.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

namespace tav::platform {
namespace {

constexpr std::size_t kBlobHeader = 8;

struct State {
  EVP_MD_CTX* md = nullptr;
  EVP_MAC_CTX* mac = nullptr;
};

const EVP_MD* digest_of(DigestKind kind) {
  switch (kind) {
    case DigestKind::kMd5: return EVP_md5();
    case DigestKind::kSha1: return EVP_sha1();
    default: return EVP_get_digestbyname("MD2");  // absent from most builds of the library
  }
}

// The key bytes of a plain-text key blob; false when the blob is malformed.
bool key_of(const std::vector<std::uint8_t>& blob, const std::uint8_t*& key, std::size_t& n) {
  if (blob.size() < kBlobHeader + 4) return false;
  std::uint32_t length = 0;
  for (int i = 3; i >= 0; --i) length = (length << 8) | blob[kBlobHeader + i];
  if (length > blob.size() - kBlobHeader - 4) return false;
  key = blob.data() + kBlobHeader + 4;
  n = length;
  return true;
}

}  // namespace

DigestStream::~DigestStream() {
  if (auto* s = static_cast<State*>(state_)) {
    EVP_MD_CTX_free(s->md);
    EVP_MAC_CTX_free(s->mac);
    delete s;
  }
}

bool DigestStream::start(DigestKind kind, const std::vector<std::uint8_t>* key_blob) {
  const EVP_MD* md = digest_of(kind);
  if (!md) {
    fault_ = DigestFault::kCreateHash;
    return false;
  }
  auto* s = new State;
  state_ = s;
  if (!key_blob) {
    s->md = EVP_MD_CTX_new();
    if (!s->md || EVP_DigestInit_ex(s->md, md, nullptr) != 1) {
      fault_ = DigestFault::kCreateHash;
      return false;
    }
    return true;
  }
  const std::uint8_t* key = nullptr;
  std::size_t n = 0;
  if (!key_of(*key_blob, key, n)) {
    fault_ = DigestFault::kKeyImport;
    return false;
  }
  EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  if (!hmac) {
    fault_ = DigestFault::kProvider;
    return false;
  }
  s->mac = EVP_MAC_CTX_new(hmac);
  EVP_MAC_free(hmac);
  char name[16];
  std::strncpy(name, EVP_MD_get0_name(md), sizeof name - 1);
  name[sizeof name - 1] = 0;
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", name, 0), OSSL_PARAM_END};
  if (!s->mac || EVP_MAC_init(s->mac, key, n, params) != 1) {
    fault_ = DigestFault::kHashParameters;
    return false;
  }
  return true;
}

bool DigestStream::update(const void* data, std::size_t n) {
  auto* s = static_cast<State*>(state_);
  const bool ok = s->md ? EVP_DigestUpdate(s->md, data, n) == 1
                        : EVP_MAC_update(s->mac, static_cast<const unsigned char*>(data), n) == 1;
  if (!ok) fault_ = DigestFault::kCompute;
  return ok;
}

bool DigestStream::finish(std::vector<std::uint8_t>& out) {
  auto* s = static_cast<State*>(state_);
  out.assign(EVP_MAX_MD_SIZE, 0);
  bool ok;
  if (s->md) {
    unsigned int n = 0;
    ok = EVP_DigestFinal_ex(s->md, out.data(), &n) == 1;
    out.resize(n);
  } else {
    std::size_t n = 0;
    ok = EVP_MAC_final(s->mac, out.data(), &n, out.size()) == 1;
    out.resize(n);
  }
  if (!ok) fault_ = DigestFault::kValue;
  return ok;
}

}  // namespace tav::platform
