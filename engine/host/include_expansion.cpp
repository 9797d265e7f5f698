// Load-time #include expansion: mark the text with line-origin markers, then splice every
// included file (itself expanded) in place of its #include line.
#include "engine/host/include_expansion.h"

#include <new>
#include <stdexcept>

#include "engine/errors/error_reporting.h"
#include "engine/host/script_preparation.h"
#include "engine/run/script_text.h"
#include "platform/system.h"

namespace tav {
namespace {

constexpr int kMaxIncludeDepth = 15;

// What one expansion may still grow to: every level's text counts against one limit, so that
// nesting cannot multiply it.
struct Budget {
  std::size_t limit;
  std::size_t held;  // bytes already placed by the enclosing levels
  bool fits(std::size_t more) const { return more <= limit && held <= limit - more; }
};

std::string_view skip_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return s;
}

// Lines after which a marker restores the numbering: an #include is replaced by other text,
// and a function definition's body is taken out of the line sequence.
bool needs_marker_after(std::string_view line) {
  line = skip_blanks(line);
  return starts_with_nocase(line, "#include") || starts_with_nocase(line, "#definefunction") ||
         starts_with_nocase(line, "#definesubroutine");
}

std::string mark_text(std::string_view text, std::string_view file, bool ordinary) {
  std::string out = make_marker_line(1, file, ordinary);
  out.reserve(text.size() + out.size() + 64);
  std::uint32_t number = 1;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t lf = text.find('\n', pos);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(pos, end - pos);
    out.append(line);
    out += '\n';
    if (needs_marker_after(line)) out += make_marker_line(number + 1, file, ordinary);
    if (lf == std::string_view::npos) {
      if (!needs_marker_after(line)) out.pop_back();  // keep a missing final LF missing
      break;
    }
    pos = lf + 1;
    ++number;
  }
  return out;
}

// The file name of an #include line (the text after "#include"). False when the quote is not
// closed, the name is empty or too long; `name` then holds what was read.
bool include_name(std::string_view rest, std::string& name) {
  rest = skip_blanks(rest);
  if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'' || rest[0] == '`')) {
    std::size_t close = rest.find(rest[0], 1);
    if (close == std::string_view::npos) {
      name.assign(rest.substr(1));
      while (!name.empty() && is_blank(name.back())) name.pop_back();
      return false;
    }
    name.assign(rest.substr(1, close - 1));
  } else {
    // A line that ended in CR LF carries a trailing space: it is not part of the name.
    while (!rest.empty() && is_blank(rest.back())) rest.remove_suffix(1);
    name.assign(rest);
  }
  return !name.empty() && name.size() <= kMaxIncludeName;
}

std::string resolve_include(const std::string& name, std::string_view including_file) {
  if (!platform::is_absolute_path(name)) {
    std::string dir = platform::directory_of(including_file);
    if (!dir.empty()) {
      std::string candidate = platform::join_path(dir, name);
      if (platform::file_exists(candidate)) return candidate;
    }
  }
  if (platform::file_exists(name)) return name;
  return platform::search_path_for(name);
}

long expand_marked(std::string& text, std::string_view including_file, int depth,
                   std::string& failed_name, Budget budget);

// Reads and expands one included file; 0 or a negative code on failure.
long load_included(const std::string& name, std::string_view including_file, int depth,
                   std::string& out, std::string& failed_name, Budget budget) {
  std::string path = resolve_include(name, including_file);
  bool short_read = false;
  if (path.empty() || !platform::read_whole_file(path, out, &short_read) || short_read) {
    failed_name = name;
    return kIncludeFileFailed;
  }
  if (!budget.fits(out.size())) {
    failed_name = name;
    return kIncludeTooLarge;
  }
  if (starts_with_utf16_bom(out)) {
    std::string converted;
    if (!convert_utf16_script(out, out.size() * 2 + 1, 0, converted)) {
      failed_name = name;
      return 0;
    }
    wipe(out);
    out.swap(converted);
  }
  if (out.empty()) out = "\n";  // an empty file still gets its marker
  long r = expand_marked(out, path, depth + 1, failed_name, budget);
  if (r == kIncludeTooLarge && failed_name.empty()) failed_name = name;
  return r;
}

}  // namespace

std::string make_marker_line(std::uint32_t line, std::string_view file, bool ordinary_text) {
  std::string m;
  m += ';';
  m += kMarkerByte;
  m += static_cast<char>(0x40 | (ordinary_text ? kMarkerOrdinaryText : 0));
  m += '@';
  for (int shift = 18; shift >= 0; shift -= 6) m += static_cast<char>(0x40 | ((line >> shift) & 0x3F));
  m.append(file);
  m += '\n';
  return m;
}

bool parse_marker_line(std::string_view line, std::uint32_t& number, std::string& file,
                       bool& ordinary_text) {
  if (line.size() < 8 || line[0] != ';' || line[1] != kMarkerByte || line[3] != '@') return false;
  ordinary_text = (static_cast<unsigned char>(line[2]) & kMarkerOrdinaryText) != 0;
  number = 0;
  for (int i = 4; i < 8; ++i) number = (number << 6) | (static_cast<unsigned char>(line[i]) & 0x3F);
  std::size_t lf = line.find('\n', 8);
  file.assign(line.substr(8, lf == std::string_view::npos ? std::string_view::npos : lf - 8));
  return true;
}

long expand_includes(std::string& text, std::string_view including_file, int depth,
                     std::string& failed_name, std::size_t limit) {
  // Files that include one another can take long to expand: Ctrl+C must be heard meanwhile.
  platform::watch_for_cancel();
  try {
    return expand_marked(text, including_file, depth, failed_name, Budget{limit, 0});
  } catch (const std::bad_alloc&) {
    return kIncludeWorkBuffer;
  } catch (const std::length_error&) {
    return kIncludeWorkBuffer;
  }
}

int include_failure_message(long result) {
  if (result > 0) return 0;
  if (result == kIncludeWorkBuffer || result == kIncludeTooLarge) return kErrWorkBuffer;
  if (result == kIncludeTooDeep) return kErrIncludeDepth;
  if (result == kIncludeCancelled) return kErrCancel;
  return kErrIncludeFile;
}

namespace {

long expand_marked(std::string& text, std::string_view including_file, int depth,
                   std::string& failed_name, Budget budget) {
  if (depth > kMaxIncludeDepth) return kIncludeTooDeep;
  std::string_view head(text);
  if (!head.empty() && head[0] == ' ') head.remove_prefix(1);
  if (head.size() >= 2 && head[0] == ';' && head[1] == kMarkerByte)
    return static_cast<long>(text.size());
  if (head.size() >= 3 && head[0] == ';' && head[1] == kDecodedByte && head[2] == '@')
    return static_cast<long>(text.size());
  bool ordinary = !(head.size() >= 3 && head[0] == ';' && head[1] == kDecodedByte);

  normalize_line_ends(text);
  std::string marked = mark_text(text, including_file, ordinary);
  if (!budget.fits(marked.size())) {
    wipe(marked);
    return kIncludeTooLarge;
  }
  std::string out;
  out.reserve(marked.size());
  std::size_t pos = 0;
  while (pos < marked.size()) {
    std::size_t lf = marked.find('\n', pos);
    std::size_t end = lf == std::string::npos ? marked.size() : lf + 1;
    std::string_view line(marked.data() + pos, end - pos);
    std::string_view body = skip_blanks(line);
    if (starts_with_nocase(body, "#include") && body.size() > 8 && is_blank(body[8])) {
      std::string_view rest = body.substr(8);
      if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
      std::string name;
      long r = kIncludeFileFailed;
      if (platform::take_cancel_request()) {
        r = kIncludeCancelled;
      } else if (!include_name(rest, name)) {
        failed_name = name;
      } else {
        std::string included;
        // The rest of this text still follows what is placed here, so it counts already.
        Budget inner{budget.limit, budget.held + out.size() + (marked.size() - end)};
        r = load_included(name, including_file, depth, included, failed_name, inner);
        if (r > 0 && !budget.fits(out.size() + included.size() + (marked.size() - end))) {
          failed_name = name;
          r = kIncludeTooLarge;
        }
        if (r > 0) out += included;
        wipe(included);
      }
      if (r <= 0) {
        wipe(marked);
        wipe(out);
        return r;
      }
      if (out.back() != '\n') out += '\n';
    } else {
      out.append(line);
    }
    pos = end;
  }
  wipe(marked);
  wipe(text);
  text.swap(out);
  return static_cast<long>(text.size());
}

}  // namespace
}  // namespace tav
