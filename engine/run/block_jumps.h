// Jumps over skipped code. When a line leaves its innermost structure not executing (a false
// If or ElseIf, a finished While or For, a Case that does not match), the run would read line
// after line until one that the structure's state decides. Most of those lines change nothing
// that outlasts the next line; a walk over them is worked out once from their text, and the run
// then goes straight to the line where it stops. Anything the walk cannot vouch for (a '%', a
// label, a '#' line, a line too long, a block that does not close as it opened) gives no jump,
// and the lines are read one by one as before, raising what they raise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tav {

// True when the rest of an If line holds the word Then with a statement after it: a single-line
// If, which opens no block even in skipped code. Read from the text, so that skipped code is
// never evaluated.
bool has_statement_after_then(std::string_view rest);

// A walk through skipped code, fed one line at a time as the run fetches them.
class SkipWalk {
 public:
  enum Step : std::uint8_t {
    kGoOn,    // the line is passed over; feed the next one
    kStop,    // the line is where the walk ends: the structure's state decides it
    kGiveUp,  // the line must be read as usual, and so must every line before it
  };
  // `line` as fetched (without its leading blanks); `line_error` when fetching it raised one.
  Step feed(std::string_view line, bool line_error);
  // The lines passed over before the stop.
  std::uint32_t lines() const { return lines_; }
  // Whether one of them leaves no single-line If pending, as most lines do.
  bool clears_single_if() const { return clears_single_if_; }
  // The most blocks open at once within the walk: each is a structure entry while it is open.
  std::size_t depth() const { return depth_; }

 private:
  Step passed(bool clears) {
    ++lines_;
    clears_single_if_ = clears_single_if_ || clears;
    return kGoOn;
  }
  Step open(std::uint16_t block, bool clears);
  Step close(std::uint16_t block, std::uint16_t other, bool nothing_after);

  std::vector<std::uint16_t> open_;  // the structure codes of the blocks opened in the walk
  std::uint32_t lines_ = 0;
  bool clears_single_if_ = false;
  std::size_t depth_ = 0;
};

}  // namespace tav
