// Message lookup: the language decision, the language file override and the text translation.
#include "engine/errors/message_lookup.h"

#include <algorithm>
#include <cstring>

#include "engine/errors/messages.h"
#include "platform/settings.h"
#include "platform/system.h"

namespace tav {
namespace {

constexpr std::string_view kUseDefault = "XXX";
constexpr std::string_view kLanguageFilePrefix = "QLNDLANG.";
// The lowest ids are reserved to the library: a language file cannot replace them.
constexpr int kFirstTranslatableId = 100;

// The interpreter runs on its host's one user-interface thread, so the cache needs no lock.
LanguageChoice g_choice;

void decide_language() {
  g_choice = LanguageChoice{};
  g_choice.decided = true;
  std::string code = platform::read_setting_text("MAIN", "Language", kUseDefault);
  if (code == kUseDefault) code = platform::system_language_code();
  g_choice.code = code;
  if (code.empty()) return;
  std::string name = std::string(kLanguageFilePrefix) + code;
  std::string beside_library = platform::join_path(platform::module_directory(), name);
  if (platform::file_exists(beside_library)) {
    g_choice.language_file = beside_library;
    return;
  }
  g_choice.language_file = platform::search_path_for(name);
}

std::string untranslated_text(int id) {
  if (id >= kFirstTranslatableId && !g_choice.language_file.empty()) {
    std::string text = platform::read_ini_text(g_choice.language_file, "MAIN",
                                               "X" + std::to_string(id), kUseDefault);
    if (text != kUseDefault) return text;
  }
  std::string text;
  if (platform::load_resource_string(id, text)) return text;
  return std::string(message_text(id));
}

}  // namespace

const LanguageChoice& language_choice() {
  if (!g_choice.decided) decide_language();
  return g_choice;
}

void reset_language_choice() {
  g_choice = LanguageChoice{};
}

std::string load_message(InterpreterState&, int id) {
  if (id == 0) {
    decide_language();
    return {};
  }
  if (!g_choice.decided) decide_language();
  std::string text = untranslated_text(id);
  // Language files are INI lines, so line breaks and tabs are written as '~' and '|'.
  std::replace(text.begin(), text.end(), '~', '\n');
  std::replace(text.begin(), text.end(), '|', '\t');
  return text;
}

int LoadMyString(InterpreterState& st, int id, char* buffer, int size) {
  std::string text = load_message(st, id);
  if (!buffer || size <= 0) return 0;
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

}  // namespace tav
