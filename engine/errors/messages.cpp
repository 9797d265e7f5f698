// The numbered message table compiled into the engine, looked up by binary search.
#include "engine/errors/messages.h"

#include <algorithm>
#include <iterator>

namespace tav {
namespace {

struct MessageEntry {
  int number;
  const char* text;
};

// Rows come from messages.inc, one MSG(n, t) per message, in the order written there.
constexpr MessageEntry kMessages[] = {
#define MSG(n, t) {n, t},
#include "resources/messages.inc"
#undef MSG
};

constexpr bool numbers_ascending() {
  for (std::size_t i = 1; i < std::size(kMessages); ++i)
    if (kMessages[i - 1].number >= kMessages[i].number) return false;
  return true;
}
// Strictly increasing numbers rule out duplicates and keep the binary search in message_text
// valid.
static_assert(numbers_ascending(), "messages.inc must list each number once, in increasing order");

}  // namespace

std::string_view message_text(int number) {
  auto it = std::lower_bound(std::begin(kMessages), std::end(kMessages), number,
                             [](const MessageEntry& e, int n) { return e.number < n; });
  // lower_bound finds the first row not below `number`: with rows 10 and 20, a lookup of 15 lands
  // on 20, which does not match, so the view is empty.
  if (it == std::end(kMessages) || it->number != number) return {};
  return it->text;
}

}  // namespace tav
