// Substituted forms: found by their whole text, made when met first.
#include "engine/run/substituted_forms.h"

namespace tav {

std::vector<std::uint16_t>* substitution_slots(InterpreterState& st, LineMemo* line) {
  if (!line || !fast_paths(st)) return nullptr;
  if (!line->substituted) line->substituted = std::make_shared<SubstitutedForms>();
  return &line->substituted->slots;
}

LineMemo* substituted_memo(InterpreterState& st, LineMemo& line, const std::string& text) {
  if (!fast_paths(st)) return nullptr;
  if (!line.substituted) line.substituted = std::make_shared<SubstitutedForms>();
  std::vector<std::unique_ptr<SubstitutedForm>>& forms = line.substituted->forms;
  for (const std::unique_ptr<SubstitutedForm>& f : forms)
    if (f->text == text) return &f->memo;
  if (forms.size() >= kMaxSubstitutedForms) return nullptr;
  forms.push_back(std::make_unique<SubstitutedForm>());
  forms.back()->text = text;
  return &forms.back()->memo;
}

}  // namespace tav
