// Substituted forms: found by their text, made when met first.
#include "engine/run/substituted_forms.h"

#include <cstdint>
#include <cstring>

namespace tav {
namespace {

// The bytes where two texts of one line can differ (`n` of them at `bytes`), held as two words
// that fix every one of them up to 16 bytes: the first and the last 8, 4, or for fewer than 4
// the first, middle and last byte.
FormKey key_of(const char* bytes, std::size_t n, std::size_t size) {
  FormKey key;
  key.size = size;
  if (n >= 8) {
    std::memcpy(&key.first, bytes, 8);
    std::memcpy(&key.last, bytes + n - 8, 8);
  } else if (n >= 4) {
    std::uint32_t first, last;
    std::memcpy(&first, bytes, 4);
    std::memcpy(&last, bytes + n - 4, 4);
    key.first = first;
    key.last = last;
  } else if (n > 0) {
    auto byte = [&](std::size_t i) {
      return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i]));
    };
    key.first = byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
  }
  return key;
}

SubstitutedForms& forms_of(LineMemo& line) {
  if (!line.substituted) {
    line.substituted = std::make_shared<SubstitutedForms>();
    if (line.has_line) line.substituted->plan.kept_line = &line.line;
    // Substitution copies what comes before the line's first '%' as it stands.
    std::size_t first = line.has_line ? line.line.find('%') : std::string::npos;
    line.substituted->same_prefix = first == std::string::npos ? 0 : first;
  }
  return *line.substituted;
}

}  // namespace

SubstitutedForms* line_substitutions(InterpreterState& st, LineMemo* line) {
  if (!line || !fast_paths(st)) return nullptr;
  return line->substituted ? line->substituted.get() : &forms_of(*line);
}

LineMemo* substituted_memo(InterpreterState& st, LineMemo& line, const std::string& text) {
  if (!fast_paths(st)) return nullptr;
  SubstitutedForms& s = line.substituted ? *line.substituted : forms_of(line);
  std::size_t same = s.same_prefix;
  if (text.size() < same) return nullptr;
  const char* differing = text.data() + same;
  std::size_t n = text.size() - same;
  FormKey key = key_of(differing, n, text.size());
  std::vector<std::unique_ptr<SubstitutedForm>>& forms = s.forms;
  for (std::size_t i = 0; i < s.keys.size(); ++i) {
    const FormKey& k = s.keys[i];
    if (k.size != key.size || k.first != key.first || k.last != key.last) continue;
    if (n <= 16 || std::memcmp(forms[i]->text.data() + same, differing, n) == 0)
      return &forms[i]->memo;
  }
  if (forms.size() >= kMaxSubstitutedForms || text.compare(0, same, line.line, 0, same) != 0)
    return nullptr;
  forms.push_back(std::make_unique<SubstitutedForm>());
  forms.back()->text = text;
  s.keys.push_back(key);
  return &forms.back()->memo;
}

}  // namespace tav
