// Command lines in the system's quoting rules: split into arguments the way a started program's
// start-up code splits them, and built so that each argument arrives exactly as given. Both builds
// use these rules, so a script's quoting means the same on Windows and Linux.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tav {

// The arguments of a command line: blanks and tabs separate them outside double quotes; a quote
// toggles quoting; 2n backslashes before a quote give n backslashes and the quote acts, 2n + 1
// give n backslashes and a literal quote; "" inside quotes is a literal quote; other
// backslashes are literal.
std::vector<std::u16string> split_command_line(std::u16string_view line);

// One argument as a command line must hold it so that split_command_line gives it back
// unchanged: as it is when it needs nothing, else in quotes with its backslashes doubled where
// they stand before a quote or the closing quote.
std::u16string quote_argument(std::u16string_view argument);

// A program name as the first word of a command line: quoted (with the same escapes), unless the
// script quoted it itself.
std::u16string quote_program(std::u16string_view program);

// "program parameters", with the blank only when there are parameters.
std::u16string join_command_line(std::u16string_view quoted_program,
                                 std::u16string_view parameters);

// The first word of a command line and the text after it (its blanks taken off the front).
struct LeadingWord {
  std::u16string word;  // without its quotes
  std::u16string rest;
};
LeadingWord split_leading_word(std::u16string_view line);

// A document association's command template filled for document P with parameters A: %1 is P
// (quoted when it holds a blank and the template left it bare), %2..%9 are the first to eighth
// words of A (quotes kept), %* the words after the last one used, %% stays, any other % is
// copied.
std::u16string fill_association_template(std::u16string_view templ, std::u16string_view document,
                                         std::u16string_view parameters);

}  // namespace tav
