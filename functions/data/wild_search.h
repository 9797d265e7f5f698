// The wildcard matcher tried at many characters of one text, as StrIndexWild does, in time near
// proportional to the text rather than to its square.
//
// The matcher never backtracks, so what it does at a starting character is fixed: the part
// before the first `*` must lie there, and each literal run after a `*` binds to its first
// occurrence from where the match stands, with what follows the run checked in place. Each
// literal run of the pattern therefore only ever asks "where does this run occur, at or after
// character x?", and as the start moves right x never moves left. One forward scan per run
// (with a table of where a partial occurrence may continue, so that no character is read twice)
// answers all those questions; and once a run after a `*` occurs nowhere further on, no later
// start can match. A run checked in place lies at a fixed distance from the start (before the
// first `*`) or from where the run after the last `*` bound; where it fails, nothing can match
// until that distance puts it on its next occurrence, and the search skips ahead to there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/run/cancel_poll.h"
#include "functions/data/text_forms.h"

namespace tav {

template <class Unit>
class WildSearch {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Both texts must outlive the search. With a poll, a cancel request stops the search: it then
  // reports no match and the state holds 9999.
  WildSearch(const KeyedText<Unit>& text, const KeyedText<Unit>& pattern,
             CancelPoll* poll = nullptr);
  ~WildSearch();
  WildSearch(const WildSearch&) = delete;
  WildSearch& operator=(const WildSearch&) = delete;

  // What wild_prefix_match_at gives at character `first`. Any order of calls is right; calls
  // whose `first` does not decrease share the scanning already done.
  std::size_t match_at(std::size_t first);
  // The first character from `first` to `last` (both included) where the pattern matches;
  // kNone when there is none, or when the search was cancelled.
  std::size_t first_match(std::size_t first, std::size_t last);

  // Characters compared and starts tried so far: the search's work, for measuring it.
  std::uint64_t work() const { return work_; }

 private:
  class RunFinder;
  // One element of the pattern: a literal run, or a group of `?`. A run right after a `*` is
  // searched for; everything else must lie exactly where the match stands.
  struct Step {
    bool any = false;          // a group of `?`
    bool after_star = false;   // a run that binds to its first occurrence
    std::size_t count = 0;     // characters the step takes
    std::size_t finder = 0;    // index of the run's finder
    std::size_t floor = 0;     // after a star: binding below this fails further on
  };
  static constexpr std::size_t kNever = static_cast<std::size_t>(-2);

  // match_at's result, or kNever when no start from `first` on can match; `next` gets the
  // next start that can match at all.
  std::size_t try_start(std::size_t first, std::size_t& next);
  bool cancelled();

  const KeyedText<Unit>& text_;
  const KeyedText<Unit>& pattern_;
  CancelPoll* poll_;
  std::vector<Step> steps_;
  std::vector<std::unique_ptr<RunFinder>> finders_;
  bool ends_with_star_ = false;
  bool stopped_ = false;
  std::size_t last_first_ = 0;
  std::uint64_t work_ = 0;
};

extern template class WildSearch<char>;
extern template class WildSearch<char16_t>;

}  // namespace tav
