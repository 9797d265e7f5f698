// Streamed digests through the crypto library's EVP interface, loaded on first use; HMAC keys
// come out of the plain-text key blob (an 8-byte header, the key length, the key bytes).
#include "platform/digest_stream.h"

#include "platform/posix/digest_library.h"

#include <cstring>

namespace tav::platform {
namespace {

constexpr std::size_t kBlobHeader = 8;

struct State {
  EVP_MD_CTX* md = nullptr;
  EVP_MAC_CTX* mac = nullptr;
};

const EVP_MD* digest_of(const DigestLibrary& l, DigestKind kind) {
  switch (kind) {
    case DigestKind::kMd5: return l.md5();
    case DigestKind::kSha1: return l.sha1();
    default: return l.digest_by_name("MD2");  // absent from most builds of the library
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

// A state exists only once start() has found the library, so the library is there to free it.
DigestStream::~DigestStream() {
  if (auto* s = static_cast<State*>(state_)) {
    const DigestLibrary* l = digest_library();
    l->md_ctx_free(s->md);
    l->mac_ctx_free(s->mac);
    delete s;
  }
}

bool DigestStream::start(DigestKind kind, const std::vector<std::uint8_t>* key_blob) {
  const DigestLibrary* l = digest_library();
  if (!l) {
    fault_ = DigestFault::kProvider;
    return false;
  }
  const EVP_MD* md = digest_of(*l, kind);
  if (!md) {
    fault_ = DigestFault::kCreateHash;
    return false;
  }
  auto* s = new State;
  state_ = s;
  if (!key_blob) {
    s->md = l->md_ctx_new();
    if (!s->md || l->digest_init(s->md, md, nullptr) != 1) {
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
  EVP_MAC* hmac = l->mac_fetch(nullptr, "HMAC", nullptr);
  if (!hmac) {
    fault_ = DigestFault::kProvider;
    return false;
  }
  s->mac = l->mac_ctx_new(hmac);
  l->mac_free(hmac);
  char name[16];
  std::strncpy(name, l->digest_name(md), sizeof name - 1);
  name[sizeof name - 1] = 0;
  OSSL_PARAM params[] = {l->utf8_parameter("digest", name, 0), OSSL_PARAM_END};
  if (!s->mac || l->mac_init(s->mac, key, n, params) != 1) {
    fault_ = DigestFault::kHashParameters;
    return false;
  }
  return true;
}

bool DigestStream::update(const void* data, std::size_t n) {
  auto* s = static_cast<State*>(state_);
  const DigestLibrary* l = digest_library();
  const bool ok = s->md ? l->digest_update(s->md, data, n) == 1
                        : l->mac_update(s->mac, static_cast<const unsigned char*>(data), n) == 1;
  if (!ok) fault_ = DigestFault::kCompute;
  return ok;
}

bool DigestStream::finish(std::vector<std::uint8_t>& out) {
  auto* s = static_cast<State*>(state_);
  const DigestLibrary* l = digest_library();
  out.assign(EVP_MAX_MD_SIZE, 0);
  bool ok;
  if (s->md) {
    unsigned int n = 0;
    ok = l->digest_final(s->md, out.data(), &n) == 1;
    out.resize(n);
  } else {
    std::size_t n = 0;
    ok = l->mac_final(s->mac, out.data(), &n, out.size()) == 1;
    out.resize(n);
  }
  if (!ok) fault_ = DigestFault::kValue;
  return ok;
}

}  // namespace tav::platform
