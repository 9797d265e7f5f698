// The digests of a build whose crypto library cannot be loaded (this program names one that
// does not exist): every request fails with the provider's fault, and nothing crashes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/digest.h"
#include "platform/digest_stream.h"

namespace tav::platform {
namespace {

TEST(AbsentCryptoLibrary, Md5FailsAndLeavesTheOutput) {
  std::uint8_t out[kMd5Bytes];
  for (auto& b : out) b = 0xA5;
  // Asked twice: the second request finds the library missing as the first did.
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(md5_digest("abc", 3, out));
    for (auto b : out) EXPECT_EQ(b, 0xA5);
  }
}

TEST(AbsentCryptoLibrary, StreamsStopAtTheProvider) {
  // A plain-text key blob of "key".
  const std::vector<std::uint8_t> blob = {8, 2, 0, 0, 2, 0x66, 0, 0, 3, 0, 0, 0, 'k', 'e', 'y'};
  const struct {
    DigestKind kind;
    const std::vector<std::uint8_t>* key;
  } cases[] = {{DigestKind::kMd5, nullptr}, {DigestKind::kSha1, nullptr},
               {DigestKind::kMd2, nullptr}, {DigestKind::kMd5, &blob},
               {DigestKind::kSha1, &blob}};
  for (const auto& c : cases) {
    DigestStream d;
    EXPECT_EQ(d.fault(), DigestFault::kNone);
    EXPECT_FALSE(d.start(c.kind, c.key));
    EXPECT_EQ(d.fault(), DigestFault::kProvider);
  }
}

}  // namespace
}  // namespace tav::platform
