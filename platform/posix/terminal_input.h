// Answers typed on standard input, read without the C library's buffering so that boxes asked
// one after another each take exactly their own line.
#pragma once

#include <string>

namespace tav::platform {

enum class LineRead { kLine, kEnd, kCancelled };

// One line without its line end (a CR before the LF is dropped too). kEnd at the end of input,
// also for a last line without LF only when it is empty; kCancelled when the user pressed
// Ctrl+C while the line was awaited. `hidden` turns the terminal's echo off for the line.
LineRead read_answer_line(std::string& line, bool hidden = false);

}  // namespace tav::platform
