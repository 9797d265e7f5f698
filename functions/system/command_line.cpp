// Command lines in the system's quoting rules, both ways.
#include "functions/system/command_line.h"

namespace tav {
namespace {

// Only space and tab separate arguments. A newline does not, although needs_quotes still quotes
// it.
bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

bool needs_quotes(std::u16string_view s) {
  // An empty argument must be written as "" or it would vanish from the line.
  if (s.empty()) return true;
  for (char16_t c : s)
    if (is_blank(c) || c == u'"' || c == u'\n' || c == u'\v') return true;
  return false;
}

void append_quoted(std::u16string& out, std::u16string_view s) {
  out += u'"';
  std::size_t backslashes = 0;
  for (char16_t c : s) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: there each one is doubled, and the quote escaped.
    out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, u'\\');  // before the closing quote
  out += u'"';
}

// The words of a parameter text, blanks outside quotes separating them, quotes kept.
std::vector<std::u16string_view> raw_words(std::u16string_view a) {
  // Unlike split_command_line, only spaces separate words here and backslashes have no effect, so
  // each word keeps its quotes and escapes as written.
  std::vector<std::u16string_view> words;
  std::size_t i = 0;
  while (i < a.size()) {
    while (i < a.size() && a[i] == u' ') ++i;
    if (i >= a.size()) break;
    const std::size_t start = i;
    bool quoted = false;
    while (i < a.size() && (quoted || a[i] != u' ')) {
      if (a[i] == u'"') quoted = !quoted;
      ++i;
    }
    words.push_back(a.substr(start, i - start));
  }
  return words;
}

}  // namespace

std::vector<std::u16string> split_command_line(std::u16string_view line) {
  std::vector<std::u16string> args;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (true) {
    while (i < n && is_blank(line[i])) ++i;
    if (i >= n) break;
    std::u16string arg;
    bool quoted = false;
    while (i < n && (quoted || !is_blank(line[i]))) {
      // A run of backslashes is read as a whole. Three before a quote give one backslash and a
      // literal quote (the quote is consumed); two give one backslash and leave the quote to
      // toggle quoting.
      if (line[i] == u'\\') {
        std::size_t run = 0;
        while (i < n && line[i] == u'\\') ++run, ++i;
        if (i < n && line[i] == u'"') {
          arg.append(run / 2, u'\\');
          if (run % 2 == 1) {
            arg += u'"';
            ++i;
          }
        } else {
          arg.append(run, u'\\');
        }
        continue;
      }
      if (line[i] == u'"') {
        // Inside quotes a doubled quote gives one literal quote, and quoting goes on.
        if (quoted && i + 1 < n && line[i + 1] == u'"') {
          arg += u'"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += line[i++];
    }
    // The argument is kept even when empty, so a lone "" gives an empty argument, as
    // quote_argument relies on.
    args.push_back(std::move(arg));
  }
  return args;
}

std::u16string quote_argument(std::u16string_view argument) {
  // An argument with no blanks or quotes goes out unchanged, backslashes included, because
  // backslashes not before a quote split back literally.
  if (!needs_quotes(argument)) return std::u16string(argument);
  std::u16string out;
  append_quoted(out, argument);
  return out;
}

std::u16string quote_program(std::u16string_view program) {
  // A name that already starts with a quote is used as it stands; an empty name comes out as "".
  if (!program.empty() && program[0] == u'"') return std::u16string(program);
  std::u16string out;
  append_quoted(out, program);
  return out;
}

std::u16string join_command_line(std::u16string_view quoted_program,
                                 std::u16string_view parameters) {
  std::u16string line(quoted_program);
  if (!parameters.empty()) {
    line += u' ';
    line += parameters;
  }
  return line;
}

LeadingWord split_leading_word(std::u16string_view line) {
  LeadingWord out;
  std::size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  bool quoted = false;
  // Quotes only group blanks into the word and are dropped. Backslashes get no special handling,
  // and an unclosed quote takes the rest of the line into the word.
  while (i < line.size() && (quoted || !is_blank(line[i]))) {
    if (line[i] == u'"')
      quoted = !quoted;
    else
      out.word += line[i];
    ++i;
  }
  while (i < line.size() && is_blank(line[i])) ++i;
  out.rest.assign(line.substr(i));
  return out;
}

std::u16string fill_association_template(std::u16string_view templ, std::u16string_view document,
                                         std::u16string_view parameters) {
  const std::vector<std::u16string_view> words = raw_words(parameters);
  std::size_t used = 0;  // words of the parameters placed so far
  std::u16string out;
  for (std::size_t i = 0; i < templ.size(); ++i) {
    const char16_t c = templ[i];
    // A % that is the template's last character is copied as it is.
    if (c != u'%' || i + 1 >= templ.size()) {
      out += c;
      continue;
    }
    const char16_t next = templ[i + 1];
    if (next == u'1') {
      // A bare %1 would split a document name with blanks into several arguments.
      const bool in_quotes = i > 0 && templ[i - 1] == u'"';
      // Only a quote right before %1 counts as the template having quoted it.
      out += in_quotes ? std::u16string(document) : quote_argument(document);
    } else if (next >= u'2' && next <= u'9') {
      // %2 names the first word. Used tracks the highest word named, even a missing one, so %*
      // goes on after it: with parameters a "b c" d, "%3 %*" gives "b c" d.
      const std::size_t k = static_cast<std::size_t>(next - u'2');
      if (k < words.size()) out += words[k];
      if (k + 1 > used) used = k + 1;
    } else if (next == u'*') {
      const std::size_t from = used;
      for (std::size_t k = from; k < words.size(); ++k) {
        if (k > from) out += u' ';
        out += words[k];
      }
    } else if (next == u'%') {
      // %% is kept as two characters rather than turned into one.
      out += u"%%";
    } else {
      out += c;
      continue;  // the next character is copied by the loop
    }
    // Skips the character after % that has just been handled.
    ++i;
  }
  return out;
}

}  // namespace tav
