// How each line reads in skipped code, as the statement executor reads it there: see the
// structure statements in script_run.cpp, whose skipped branches this mirrors.
#include "engine/run/block_jumps.h"

#include <algorithm>

#include "engine/interpreter_state.h"
#include "engine/run/keyword_table.h"
#include "engine/run/script_text.h"
#include "engine/run/tokenizer.h"

namespace tav {

bool has_statement_after_then(std::string_view rest) {
  char quote = 0;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'' || c == '`') {
      quote = c;
      continue;
    }
    if (c == ';') return false;
    bool word_start = i == 0 || !is_name_char(rest[i - 1]);
    if (word_start && starts_with_nocase(rest.substr(i), "then") &&
        (i + 4 >= rest.size() || !is_name_char(rest[i + 4]))) {
      std::size_t j = i + 4;
      while (j < rest.size() && is_blank(rest[j])) ++j;
      return j < rest.size() && rest[j] != ';';
    }
  }
  return false;
}

SkipWalk::Step SkipWalk::open(std::uint16_t block, bool clears) {
  open_.push_back(block);
  depth_ = std::max(depth_, open_.size());
  return passed(clears);
}

// A closer inside the walk must close the block the walk opened last, with nothing after it;
// otherwise reading it raises an error, which only the line-by-line reading may raise.
SkipWalk::Step SkipWalk::close(std::uint16_t block, std::uint16_t other, bool nothing_after) {
  if (!nothing_after || (open_.back() != block && open_.back() != other)) return kGiveUp;
  open_.pop_back();
  return passed(true);
}

SkipWalk::Step SkipWalk::feed(std::string_view line, bool line_error) {
  if (line_error) return kGiveUp;
  // Nothing at all happens on an empty or comment line, not even the end of a single-line If.
  if (line.empty() || line[0] == ';') return passed(false);
  // Substitution may fail, a label may be jumped to, a '#' line may open a definition.
  if (line[0] == '#' || line[0] == ':' || line.size() > kMaxLineLength ||
      line.find('%') != std::string_view::npos)
    return kGiveUp;
  std::size_t j = 0;
  while (j < line.size() && is_name_char(line[j])) ++j;
  if (j == 0 || j > kMaxNameLength) return passed(true);
  int index = find_keyword(lower_ascii(line.substr(0, j)));
  if (index < 0 || keyword_kind(index) != kwkind::kStructure) return passed(true);
  // A keyword run together with what follows is left to the tokenizer.
  if (j < line.size() && !is_blank(line[j]) && line[j] != ';') return kGiveUp;
  std::string_view rest = line.substr(j);
  std::size_t k = 0;
  while (k < rest.size() && is_blank(rest[k])) ++k;
  bool rest_empty = k == rest.size() || rest[k] == ';';
  bool outermost = open_.empty();
  switch (index) {
    case kw::kIf:
      // Neither form ends a pending single-line If.
      return has_statement_after_then(rest) ? passed(false) : open(structure::kIf, false);
    case kw::kSwitch:
    case kw::kSelect: return open(structure::kSwitch, true);
    case kw::kWhile: return open(structure::kWhile, true);
    case kw::kFor: return open(structure::kFor, true);
    case kw::kForeach: return open(structure::kForEach, true);
    case kw::kThen: return passed(false);
    case kw::kBreak:
    case kw::kContinue:
    case kw::kGosub:
    case kw::kReturn:
    case kw::kTo: return passed(true);
    case kw::kElse:
      if (!rest_empty) return passed(false);
      if (outermost) return kStop;
      if (open_.back() != structure::kIf) return kGiveUp;
      open_.back() = structure::kIfElse;
      return passed(true);
    case kw::kElseif:
      if (outermost) return kStop;
      return open_.back() == structure::kIf ? passed(true) : kGiveUp;
    case kw::kCase:
      if (outermost) return kStop;
      return open_.back() == structure::kSwitch ? passed(true) : kGiveUp;
    case kw::kEndif:
      return outermost ? kStop : close(structure::kIf, structure::kIfElse, rest_empty);
    case kw::kEndswitch:
    case kw::kEndselect:
      return outermost ? kStop : close(structure::kSwitch, structure::kSwitch, rest_empty);
    case kw::kEndwhile:
      return outermost ? kStop : close(structure::kWhile, structure::kWhile, rest_empty);
    case kw::kNext:
    case kw::kEndfor:
      return outermost ? kStop : close(structure::kFor, structure::kForEach, rest_empty);
    case kw::kEnd: return outermost ? kStop : kGiveUp;
    default: return kGiveUp;
  }
}

}  // namespace tav
