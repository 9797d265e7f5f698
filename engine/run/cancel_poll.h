// The user's cancel request seen from inside a long built-in call: the run loop only looks
// between lines, so a call that may work for seconds asks now and then by itself.
#pragma once

#include <cstdint>

#include "engine/interpreter_state.h"

namespace tav {

class CancelPoll {
 public:
  // Units of work (characters compared, positions tried) between two looks: a look asks the
  // platform, which costs far more than one unit.
  static constexpr std::int64_t kInterval = std::int64_t{1} << 16;

  explicit CancelPoll(InterpreterState& st) : st_(st) {}

  // Counts `work` units done; true once the user has asked to stop. The request is then taken
  // and 9999 raised, so the call returns at once and the line ends as a cancel does.
  bool stop(std::int64_t work = 1) {
    left_ -= work;
    if (left_ > 0) return false;
    left_ = kInterval;
    return requested();
  }

 private:
  bool requested();

  InterpreterState& st_;
  std::int64_t left_ = kInterval;
};

}  // namespace tav
