// Digests of data that arrives in pieces (whole files), plain or keyed (HMAC), from the
// system's crypto provider: the Windows cryptographic service provider, elsewhere OpenSSL's
// libcrypto.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tav::platform {

enum class DigestKind { kMd2, kMd5, kSha1 };

enum class DigestFault { kNone, kProvider, kKeyImport, kCreateHash, kHashParameters, kCompute, kValue };

class DigestStream {
 public:
  DigestStream() = default;
  ~DigestStream();
  DigestStream(const DigestStream&) = delete;
  DigestStream& operator=(const DigestStream&) = delete;

  // Starts a digest; `key_blob` (a plain-text key blob as FileDigestGetKey exports it) makes it
  // an HMAC. False with the fault that stopped it.
  bool start(DigestKind kind, const std::vector<std::uint8_t>* key_blob);
  bool update(const void* data, std::size_t n);
  bool finish(std::vector<std::uint8_t>& out);
  DigestFault fault() const { return fault_; }

 private:
  void* state_ = nullptr;
  void* key_ = nullptr;
  void* provider_ = nullptr;
  DigestFault fault_ = DigestFault::kNone;
};

#ifdef _WIN32
// A session key of `key_algorithm` (0 DES, 1 RC2, 2 RC4) and `bits`, derived from the `hash`
// of `source` by the provider and exported as a plain-text key blob (Windows only).
bool derive_key_blob(DigestKind hash, int key_algorithm, std::uint32_t bits,
                     std::string_view source, std::vector<std::uint8_t>& blob);
#endif

}  // namespace tav::platform
