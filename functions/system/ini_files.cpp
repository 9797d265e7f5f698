// The INI functions: read, write, delete and itemize entries of WIN.INI and of named profile
// files, through the platform's profile calls; with the registration table of the family.
#include <string>

#include "engine/calls/builtins.h"
#include "engine/errors/errors.h"
#include "engine/run/script_text.h"
#include "engine/values/string_heap.h"
#include "platform/profile.h"

namespace tav {
namespace {

constexpr int kErrIllegalDeviceKey = 1335;
constexpr int kErrIllegalSyntax = 3061;
constexpr std::string_view kWholeSection = "692837";
constexpr std::string_view kNothing = "(NONE)";

std::string_view text_arg(InterpreterState& st, CallContext& call, int k) {
  return heap_text(st, call.args[k].text);
}

// `lower` must be lower case.
bool is_word(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && starts_with_nocase(text, lower);
}

// The file argument of a Pvt form: never empty. The [386Enh] Device= entries belong to the
// system and stay out of reach of the read and write forms.
bool private_file(InterpreterState& st, CallContext& call, int k, std::string& file,
                  std::string_view section, std::string_view key, bool guard_device) {
  file = std::string(text_arg(st, call, k));
  if (file.empty()) {
    set_error(st, kErrIllegalSyntax);
    add_error_info(st, "The INI file name is empty");
    return false;
  }
  if (guard_device && is_word(section, "386enh") && is_word(key, "device")) {
    set_error(st, kErrIllegalDeviceKey);
    return false;
  }
  return true;
}

void read_entry(InterpreterState& st, CallContext& call, const std::string& file) {
  return_text(st, call, platform::profile_read(file, text_arg(st, call, 1),
                                               text_arg(st, call, 2), text_arg(st, call, 3)));
}

void write_entry(InterpreterState& st, CallContext& call, const std::string& file) {
  std::string_view section = text_arg(st, call, 1), key = text_arg(st, call, 2),
                   value = text_arg(st, call, 3);
  // All three empty asks only that the cached file be written out.
  if (section.empty() && key.empty() && value.empty()) {
    platform::profile_flush(file);
  } else {
    platform::profile_write(file, section, key, value);
  }
  return_int(call, 1);
}

void delete_entry(InterpreterState& st, CallContext& call, const std::string& file) {
  std::string_view section = text_arg(st, call, 1), key = text_arg(st, call, 2);
  if (key == kWholeSection) {
    platform::profile_delete_section(file, section);
  } else {
    platform::profile_delete_key(file, section, key);
  }
  return_int(call, 1);
}

void itemize(InterpreterState& st, CallContext& call, const std::string& file) {
  std::string list;
  for (const std::string& name : platform::profile_names(file, text_arg(st, call, 1))) {
    if (!list.empty()) list += '\t';
    list += name;
  }
  return_text(st, call, list.empty() ? kNothing : std::string_view(list));
}

void ini_read(InterpreterState& st, CallContext& call) { read_entry(st, call, {}); }

void ini_read_pvt(InterpreterState& st, CallContext& call) {
  std::string file;
  if (private_file(st, call, 4, file, text_arg(st, call, 1), text_arg(st, call, 2), true))
    read_entry(st, call, file);
}

void ini_write(InterpreterState& st, CallContext& call) {
  write_entry(st, call, {});
  platform::profile_announce_change(text_arg(st, call, 1));
}

void ini_write_pvt(InterpreterState& st, CallContext& call) {
  std::string file;
  if (private_file(st, call, 4, file, text_arg(st, call, 1), text_arg(st, call, 2), true))
    write_entry(st, call, file);
}

void ini_delete(InterpreterState& st, CallContext& call) { delete_entry(st, call, {}); }

void ini_delete_pvt(InterpreterState& st, CallContext& call) {
  std::string file;
  if (private_file(st, call, 3, file, {}, {}, false)) delete_entry(st, call, file);
}

void ini_itemize(InterpreterState& st, CallContext& call) { itemize(st, call, {}); }

void ini_itemize_pvt(InterpreterState& st, CallContext& call) {
  std::string file;
  if (private_file(st, call, 2, file, {}, {}, false)) itemize(st, call, file);
}

}  // namespace

extern const BuiltinRow kIniBuiltins[] = {
    {"inidelete", ini_delete},
    {"inideletepvt", ini_delete_pvt},
    {"iniitemize", ini_itemize},
    {"iniitemizepvt", ini_itemize_pvt},
    {"iniread", ini_read},
    {"inireadpvt", ini_read_pvt},
    {"iniwrite", ini_write},
    {"iniwritepvt", ini_write_pvt},
    {"", nullptr},
};

}  // namespace tav
