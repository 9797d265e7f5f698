// Message digests of the system's crypto provider: the Windows cryptographic service provider,
// elsewhere OpenSSL's libcrypto. Never a digest of our own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tav::platform {

inline constexpr std::size_t kMd5Bytes = 16;

// The MD5 digest of n bytes; false when the provider cannot compute it.
bool md5_digest(const void* data, std::size_t n, std::uint8_t (&out)[kMd5Bytes]);

}  // namespace tav::platform
