// Substituted forms: found by their text, made when met first.
#include "engine/run/substituted_forms.h"

#include <cstdint>
#include <cstring>
#include <string_view>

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

// Keeps the values the text just built was made from with the form of that text.
void keep_values(const SubstitutedForms& s, SubstitutedForm& form) {
  if (form.has_values) return;
  form.values = s.built_values;
  form.has_values = true;
}

// The key of what the plan's %name%s stand for now; false when one needs a conversion or the
// key has no room for it (an array's name included: the plan then gives up on its own).
bool values_key(InterpreterState& st, SubstitutionPlan& plan, ValuesKey& key) {
  constexpr unsigned char kInteger = 0xFF;  // longer than any text a key holds
  auto* bytes = reinterpret_cast<unsigned char*>(key.words);
  std::size_t size = 0;
  for (PlannedName& p : plan.names) {
    const VarRecord* r = planned_record(st, p);
    std::size_t room = ValuesKey::kBytes - size;
    if (room < 5) return false;
    if (r && (r->kind & kind::kArray)) return false;
    if (!r || !is_defined_kind(r->kind)) {
      bytes[size++] = 0;  // it stands for nothing
    } else if (r->kind & kind::kString) {
      std::string_view text = heap_text(st, r->text);
      if (text.size() > room - 1) return false;
      bytes[size++] = static_cast<unsigned char>(text.size());
      // Mostly a few bytes: copied one by one rather than through a call.
      for (char c : text) bytes[size++] = static_cast<unsigned char>(c);
    } else if ((r->kind & (kind::kUnicode | kind::kInt)) == kind::kInt) {
      bytes[size++] = kInteger;
      std::memcpy(bytes + size, &r->integer, 4);
      size += 4;
    } else {
      return false;
    }
  }
  key.size = static_cast<std::uint32_t>(size);
  return true;
}

bool same_values(const ValuesKey& a, const ValuesKey& b) {
  if (a.size != b.size || a.words[0] != b.words[0]) return false;
  for (std::size_t i = 1; i * 8 < a.size; ++i)
    if (a.words[i] != b.words[i]) return false;
  return true;
}

// The key of what a line's one %name% stands for now, as values_key writes it, when it fits a
// word: its first word and its size. False when values_key must make it.
bool one_value_key(InterpreterState& st, PlannedName& p, std::uint64_t& word, std::uint32_t& size) {
  const VarRecord* r = planned_record(st, p);
  unsigned char bytes[8] = {};
  if (r && (r->kind & kind::kArray)) return false;
  if (!r || !is_defined_kind(r->kind)) {
    size = 1;  // it stands for nothing
  } else if (r->kind & kind::kString) {
    std::string_view text = heap_text(st, r->text);
    if (text.size() > sizeof bytes - 1) return false;
    bytes[0] = static_cast<unsigned char>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) bytes[i + 1] = static_cast<unsigned char>(text[i]);
    size = static_cast<std::uint32_t>(text.size() + 1);
  } else if ((r->kind & (kind::kUnicode | kind::kInt)) == kind::kInt) {
    bytes[0] = 0xFF;
    std::memcpy(bytes + 1, &r->integer, 4);
    size = 5;
  } else {
    return false;
  }
  std::memcpy(&word, bytes, sizeof word);
  return true;
}

// The form whose values are `key`'s; -1 for none.
int form_of_values(const SubstitutedForms& s, const ValuesKey& key) {
  for (std::size_t i = 0; i < s.forms.size(); ++i) {
    const SubstitutedForm& form = *s.forms[i];
    if (form.has_values && same_values(form.values, key)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

const SubstitutedForm* known_form(InterpreterState& st, SubstitutedForms& s,
                                  const std::string& line) {
  s.key_ready = false;
  if (!plan_covers(st, s.plan, line)) return nullptr;
  if (s.plan.names.size() == 1) {
    // One name, mostly: its key is a word, compared without making the whole key.
    std::uint64_t word;
    std::uint32_t size;
    if (one_value_key(st, s.plan.names[0], word, size)) {
      for (const std::unique_ptr<SubstitutedForm>& form : s.forms)
        if (form->has_values && form->values.size == size && form->values.words[0] == word)
          return form.get();
    }
  }
  ValuesKey key;
  s.ready_plain = values_key(st, s.plan, key);
  if (s.ready_plain) {
    int found = form_of_values(s, key);
    if (found >= 0) return s.forms[static_cast<std::size_t>(found)].get();
    s.built_values = key;
  }
  s.key_ready = true;
  return nullptr;
}

bool substitute_remembered(InterpreterState& st, SubstitutedForms& s, const std::string& line,
                           std::string& out) {
  s.taken = -1;
  s.built_plain = false;
  bool ready = s.key_ready;
  s.key_ready = false;
  if (!plan_covers(st, s.plan, line)) return false;
  bool plain;
  if (ready) {
    // known_form has just read the values (kept in built_values) and found no form of them.
    plain = s.ready_plain;
  } else {
    ValuesKey key;
    plain = values_key(st, s.plan, key);
    if (plain) {
      int found = form_of_values(s, key);
      if (found >= 0) {
        out.assign(s.forms[static_cast<std::size_t>(found)]->text);
        s.taken = found;
        return true;
      }
      s.built_values = key;
    }
  }
  if (!substitute_planned(st, s.plan, line, out)) return false;
  s.built_plain = plain;
  return true;
}

SubstitutedForms* line_substitutions(InterpreterState& st, LineMemo* line) {
  if (!line || !fast_paths(st)) return nullptr;
  return line->substituted ? line->substituted.get() : &forms_of(*line);
}

LineMemo* substituted_memo(InterpreterState& st, LineMemo& line, const std::string& text) {
  if (!fast_paths(st)) return nullptr;
  SubstitutedForms& s = line.substituted ? *line.substituted : forms_of(line);
  if (s.taken >= 0) {
    SubstitutedForm& form = *s.forms[static_cast<std::size_t>(s.taken)];
    s.taken = -1;
    if (form.text == text) return &form.memo;
  }
  bool built = s.built_plain;
  s.built_plain = false;
  std::size_t same = s.same_prefix;
  if (text.size() < same) return nullptr;
  const char* differing = text.data() + same;
  std::size_t n = text.size() - same;
  FormKey key = key_of(differing, n, text.size());
  std::vector<std::unique_ptr<SubstitutedForm>>& forms = s.forms;
  for (std::size_t i = 0; i < s.keys.size(); ++i) {
    const FormKey& k = s.keys[i];
    if (k.size != key.size || k.first != key.first || k.last != key.last) continue;
    if (n <= 16 || std::memcmp(forms[i]->text.data() + same, differing, n) == 0) {
      if (built) keep_values(s, *forms[i]);
      return &forms[i]->memo;
    }
  }
  if (forms.size() >= kMaxSubstitutedForms || text.compare(0, same, line.line, 0, same) != 0)
    return nullptr;
  forms.push_back(std::make_unique<SubstitutedForm>());
  forms.back()->text = text;
  s.keys.push_back(key);
  if (built) keep_values(s, *forms.back());
  return &forms.back()->memo;
}

}  // namespace tav
