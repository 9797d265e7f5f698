// Reading answers from standard input byte by byte, waking every so often to see whether the
// user pressed Ctrl+C: the interrupt handler restarts a blocked read, so a plain read would
// keep waiting after it.
#include "platform/posix/terminal_input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system.h"

namespace tav::platform {
namespace {

constexpr int kPollMs = 200;

// Restores the terminal's echo however the read ends.
class EchoOff {
 public:
  explicit EchoOff(bool hide) {
    if (!hide || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (!active_) return;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    (void)!write(STDOUT_FILENO, "\n", 1);  // the user's Enter was not echoed either
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

// Without a terminal nobody sees the answer typed: it is shown after the question, so that what
// stdout holds reads as the dialogue did (a hidden answer only ends its line).
void show_answer(const std::string& line, bool hidden) {
  if (isatty(STDIN_FILENO)) return;
  std::string shown = hidden ? std::string() : line;
  shown += '\n';
  (void)!write(STDOUT_FILENO, shown.data(), shown.size());
}

LineRead read_line(std::string& line) {
  line.clear();
  for (;;) {
    if (take_cancel_request()) return LineRead::kCancelled;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&p, 1, kPollMs);
    // The interrupt may come with the end of input in one wake-up: it is the user's answer.
    if (take_cancel_request()) return LineRead::kCancelled;
    if (ready < 0 && errno != EINTR) return LineRead::kEnd;
    if (ready <= 0) continue;
    char c;
    ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return line.empty() ? LineRead::kEnd : LineRead::kLine;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return LineRead::kLine;
    }
    line.push_back(c);
  }
}

}  // namespace

LineRead read_answer_line(std::string& line, bool hidden) {
  EchoOff echo(hidden);
  LineRead r = read_line(line);
  show_answer(r == LineRead::kLine ? line : std::string(), hidden);
  return r;
}

}  // namespace tav::platform
