#include "functions/data/wild_search.h"

namespace tav {

// Finds the occurrences of one literal run of the pattern in the text, left to right, keeping
// its place between questions. `resume_[k]` is how much of the run is still matched when the
// character after k matched ones differs: the longest run prefix that is also a suffix of
// those k.
template <class Unit>
class WildSearch<Unit>::RunFinder {
 public:
  RunFinder(WildSearch& search, std::size_t first, std::size_t count)
      : search_(search), first_(first), count_(count), resume_(count + 1, 0) {
    const KeyedText<Unit>& p = search.pattern_;
    std::size_t k = 0;
    for (std::size_t i = 1; i < count; ++i) {
      while (k > 0 && !p.equal_at(first + i, p, first + k, 1)) k = resume_[k];
      if (p.equal_at(first + i, p, first + k, 1)) ++k;
      resume_[i + 1] = k;
    }
  }

  // The first character at or after x where the run occurs, or kNone.
  std::size_t next_from(std::size_t x) {
    if (x < asked_) restart(x);
    asked_ = x;
    if (found_ != kNone && found_ >= x) return found_;
    if (x > pos_) restart(x);  // nothing before x matters any more
    const KeyedText<Unit>& text = search_.text_;
    const std::size_t n = text.count();
    while (pos_ < n) {
      if (search_.cancelled()) break;
      while (matched_ > 0 && !same(pos_, matched_)) matched_ = resume_[matched_];
      if (same(pos_, matched_)) ++matched_;
      ++pos_;
      if (matched_ < count_) continue;
      std::size_t at = pos_ - count_;
      matched_ = resume_[count_];
      if (at >= x) return found_ = at;
    }
    return found_ = kNone;
  }

 private:
  void restart(std::size_t x) {
    pos_ = x;
    matched_ = 0;
    found_ = kNone;
  }

  bool same(std::size_t t, std::size_t k) {
    ++search_.work_;
    return search_.text_.equal_at(t, search_.pattern_, first_ + k, 1);
  }

  WildSearch& search_;
  std::size_t first_;  // the run's first character in the pattern
  std::size_t count_;
  std::vector<std::size_t> resume_;
  std::size_t pos_ = 0;      // the next text character to read
  std::size_t matched_ = 0;  // run characters matched just before pos_
  std::size_t found_ = kNone;
  std::size_t asked_ = 0;
};

template <class Unit>
WildSearch<Unit>::WildSearch(const KeyedText<Unit>& text, const KeyedText<Unit>& pattern,
                             CancelPoll* poll)
    : text_(text), pattern_(pattern), poll_(poll) {
  const std::size_t pn = pattern.count();
  bool star = false;
  for (std::size_t p = 0; p < pn;) {
    if (pattern.is_unit(p, '*')) {
      star = true;
      ++p;
      continue;
    }
    if (pattern.is_unit(p, '?')) {
      // A `?` right after `*` takes one character and clears the `*`: "*?" is "?".
      std::size_t end = p;
      while (end < pn && pattern.is_unit(end, '?')) ++end;
      if (!steps_.empty() && steps_.back().any && !star) {
        steps_.back().count += end - p;
      } else {
        steps_.push_back(Step{true, false, end - p, 0});
      }
      star = false;
      p = end;
      continue;
    }
    std::size_t end = p + 1;
    while (end < pn && !pattern.is_unit(end, '*') && !pattern.is_unit(end, '?')) ++end;
    steps_.push_back(Step{false, star, end - p, finders_.size()});
    finders_.push_back(std::make_unique<RunFinder>(*this, p, end - p));
    star = false;
    p = end;
  }
  ends_with_star_ = star;
}

template <class Unit>
WildSearch<Unit>::~WildSearch() = default;

template <class Unit>
bool WildSearch<Unit>::cancelled() {
  if (!stopped_ && poll_ && poll_->stop()) stopped_ = true;
  return stopped_;
}

template <class Unit>
std::size_t WildSearch<Unit>::try_start(std::size_t first, std::size_t& next) {
  const std::size_t n = text_.count();
  next = first + 1;
  if (first >= n || pattern_.count() == 0) return 0;
  if (first < last_first_)
    for (Step& step : steps_) step.floor = 0;  // what was learnt holds for later starts only
  last_first_ = first;
  ++work_;
  // Where each step must lie only grows with the start: a step that fails for want of text, or
  // for want of any further occurrence of its run, fails for every later start too.
  std::size_t t = first;
  bool fixed = true;        // before the first `*`: every step a fixed distance from first
  Step* leading = nullptr;  // the run after the latest `*`, and where it bound
  std::size_t bound = 0;
  for (Step& step : steps_) {
    if (step.any) {
      if (n - t < step.count) return kNever;
      t += step.count;
      continue;
    }
    RunFinder& finder = *finders_[step.finder];
    std::size_t at = t < n ? finder.next_from(t) : kNone;
    if (at == kNone) return kNever;
    if (step.after_star) {
      if (at < step.floor) return 0;
      fixed = false;
      leading = &step;
      bound = at;
    } else if (at != t) {
      // The run lies a fixed distance behind the start, or behind where the run after the last
      // `*` bound: nothing can match until that puts it on its next occurrence.
      if (fixed) {
        next = first + (at - t);
      } else {
        leading->floor = bound + (at - t);
      }
      return 0;
    }
    t = at + step.count;
  }
  return (ends_with_star_ ? n : t) - first;
}

template <class Unit>
std::size_t WildSearch<Unit>::match_at(std::size_t first) {
  std::size_t next = 0;
  std::size_t length = try_start(first, next);
  return length == kNever || stopped_ ? 0 : length;
}

template <class Unit>
std::size_t WildSearch<Unit>::first_match(std::size_t first, std::size_t last) {
  for (std::size_t at = first; at <= last && !cancelled();) {
    std::size_t next = 0;
    std::size_t length = try_start(at, next);
    if (length == kNever || stopped_) return kNone;
    if (length != 0) return at;
    at = next;
  }
  return kNone;
}

template class WildSearch<char>;
template class WildSearch<char16_t>;

}  // namespace tav
