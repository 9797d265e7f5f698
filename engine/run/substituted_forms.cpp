// Substituted forms: found by their text, made when met first.
#include "engine/run/substituted_forms.h"

#include <cstdint>
#include <cstring>

namespace tav {
namespace {

// A short digest of the bytes where two texts of one line can differ, compared before them.
std::uint32_t digest(const char* bytes, std::size_t n) {
  std::uint32_t h = static_cast<std::uint32_t>(n);
  for (std::size_t i = 0; i < n; ++i) h = h * 31 + static_cast<unsigned char>(bytes[i]);
  return h;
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
  std::uint32_t key = digest(differing, n);
  std::vector<std::unique_ptr<SubstitutedForm>>& forms = s.forms;
  for (std::size_t i = 0; i < s.digests.size(); ++i) {
    if (s.digests[i] != key) continue;
    const std::string& known = forms[i]->text;
    if (known.size() == text.size() && std::memcmp(known.data() + same, differing, n) == 0)
      return &forms[i]->memo;
  }
  if (forms.size() >= kMaxSubstitutedForms || text.compare(0, same, line.line, 0, same) != 0)
    return nullptr;
  forms.push_back(std::make_unique<SubstitutedForm>());
  forms.back()->text = text;
  s.digests.push_back(key);
  return &forms.back()->memo;
}

}  // namespace tav
