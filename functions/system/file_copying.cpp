// The copy family (FileCopy, FileMove and their Attr forms), FileAppend, FileRename and
// FileMapName: sources from the file-list walk, targets through the name mapping. Nothing is
// opened before a source and its target are known to be two different files.
#include <algorithm>
#include <string>

#include "engine/calls/builtins.h"
#include "engine/errors/engine_message_box.h"
#include "engine/errors/errors.h"
#include "engine/errors/message_lookup.h"
#include "functions/data/text_forms.h"
#include "functions/system/file_list_walk.h"
#include "functions/system/path_parts.h"
#include "platform/directories.h"
#include "platform/file_attributes.h"
#include "platform/file_copy.h"
#include "platform/file_io.h"
#include "platform/overwrite_question.h"
#include "platform/text_codepage.h"

namespace tav {
namespace {

// Error numbers the copy, append, rename and port paths raise; kErrCancel is raised when the user
// cancels the overwrite question.
constexpr int kErrMoveFailed = 1003;
constexpr int kErrAppendFrom = 1012;
constexpr int kErrAppendTo = 1013;
constexpr int kErrAppendIo = 1014;
constexpr int kErrRenameFailed = 1015;
constexpr int kErrMapName = 1324;
constexpr int kErrAppendSpace = 1406;
constexpr int kErrPortFile = 1507;
constexpr int kErrPortOpen = 1508;
constexpr int kErrPortRead = 1509;
constexpr int kErrPortWrite = 1510;
constexpr int kErrWarningInBackground = 3473;
constexpr int kErrCancel = 9999;
// Message numbers load_message turns into the question's texts.
constexpr int kMsgReplaceFile = 122;
constexpr int kMsgConfirmReplace = 134;
constexpr int kMsgWithFile = 135;

// Answers below 100 hold for one file and are asked again for the next; the 10x answers stay in
// `answer` for the rest of the walk, so confirm_overwrite does not ask again.
constexpr int kAnswerOverwrite = 1;
constexpr int kAnswerOverwriteAll = 101;
constexpr int kAnswerNewer = 2;
constexpr int kAnswerNewerAll = 102;
constexpr int kAnswerOlder = 3;
constexpr int kAnswerOlderAll = 103;
constexpr int kAnswerSkip = 4;
constexpr int kAnswerCancel = 104;

// The texts of the overwrite question's buttons, in the order of their answers.
constexpr int kOverwriteButtonTexts[platform::kOverwriteButtons] = {123, 124, 136, 137,
                                                                   138, 139, 125, 121};

// The box style asked_answer passes to engine_message_box and the two button results it tests.
constexpr unsigned kYesNoCancel = 3;
constexpr int kYes = 6;
constexpr int kNo = 7;

// Chunk size for append and for sends to a port.
constexpr std::size_t kAppendChunk = 28672;

// ---------------------------------------------------------------------------------------------
// Targets

// A mask without wildcards that ends in a separator or ":", or names a folder, becomes
// "all files in that folder".
std::u16string prepared_mask(std::u16string_view mask) {
  // A mask holding a wildcard is already a pattern and is kept as it is.
  std::u16string m(mask);
  if (has_wildcard_char(m)) return m;
  // "out\" or "D:" become "out\*.*" and "D:*.*".
  if (!m.empty() && (is_path_separator(m.back()) || m.back() == u':')) return m + u"*.*";
  // An existing folder named without a trailing separator gets one and "*.*", so "out" becomes
  // "out\*.*".
  if (!m.empty() && platform::path_kind(walk_full_path(m)) == platform::PathKind::kDirectory)
    return m + platform::kPathSeparator + u"*.*";
  // Anything else is a single target name.
  return m;
}

// The target a prepared mask makes of a source (a full path); empty when nothing is left.
std::u16string mapped_target(std::u16string_view source, std::u16string_view mask) {
  // The mask's directory part is cut off so only its name part maps; the source's name part is
  // taken after its own directory part.
  const NameParts m = split_name(mask, platform::kDriveLetters);
  const std::u16string name = map_name(source.substr(split_name(source, false).dir_end),
                                       mask.substr(m.dir_end));
  // An empty mapped name means the mask leaves nothing of the source.
  if (name.empty()) return {};
  // The mask's directory is put back in front and the result made full, so the target is a full
  // path for same_file and path_exists.
  return walk_full_path(std::u16string(mask.substr(0, m.dir_end)) + name);
}

// ---------------------------------------------------------------------------------------------
// The overwrite question

// Names as the message boxes show them: ANSI text.
std::string shown_name(const std::u16string& s) {
  std::string out;
  // A name that cannot be converted is shown as empty text.
  if (!platform::utf16_to_ansi(s, platform::kCodePageAnsi, out)) out.clear();
  return out;
}

std::u16string message_text(InterpreterState& st, int number) {
  std::u16string w;
  const std::string text = load_message(st, number);
  // When conversion fails, each byte is widened as it stands.
  if (!platform::ansi_to_utf16(text, platform::kCodePageAnsi, w)) w.assign(text.begin(), text.end());
  return w;
}

std::u16string size_text(const std::u16string& path) {
  std::uint64_t size = 0;
  // The return value is ignored: a size that cannot be read shows as "0 bytes".
  platform::entry_size(path, size);
  const std::string digits = std::to_string(size) + " bytes";
  return std::u16string(digits.begin(), digits.end());
}

// The user's answer for one file. Quiet mode logs the question and takes the default button;
// where the build has no overwrite dialog a Yes/No/Cancel box asks instead.
int asked_answer(InterpreterState& st, const std::u16string& source, const std::u16string& target) {
  // Four lines: the replace text, the target, the with-file text and the source.
  const std::string text = load_message(st, kMsgReplaceFile) + "\n" + shown_name(target) + "\n" +
                           load_message(st, kMsgWithFile) + "\n" + shown_name(source);
  const std::string title = load_message(st, kMsgConfirmReplace);
  // When the box is held back, the file is overwritten without asking.
  if (engine_box_kept_back(st, text, title)) return kAnswerOverwrite;
  platform::OverwriteAsk ask{message_text(st, kMsgConfirmReplace), message_text(st, kMsgReplaceFile),
                             target, size_text(target), message_text(st, kMsgWithFile), source,
                             size_text(source), {}};
  for (int i = 0; i < platform::kOverwriteButtons; ++i)
    ask.buttons[i] = message_text(st, kOverwriteButtonTexts[i]);
  int answer = kAnswerCancel;
  // The platform's overwrite dialog gives all answers, including the 10x ones; the Yes/No/Cancel
  // box below is used only when it cannot be shown.
  if (platform::ask_overwrite(st.owner_window, ask, answer)) return answer;
  const int button = engine_message_box(st, text, title, kYesNoCancel);
  // Yes overwrites this file, No skips it, and any other button cancels.
  return button == kYes ? kAnswerOverwrite : (button == kNo ? kAnswerSkip : kAnswerCancel);
}

// Asks once per file (or takes the remembered answer): true to write the target.
bool confirm_overwrite(InterpreterState& st, int& answer, const std::u16string& source,
                       const std::u16string& target, bool& cancelled) {
  // A missing target is written without asking and leaves `answer` unchanged.
  if (answer == kAnswerOverwriteAll || !path_exists(target)) return true;
  if (answer != kAnswerCancel) {
    // newer is true when the comparison gives zero or more, so equal times count as newer.
    const bool newer = compare_write_times(source, target) >= 0;
    // The 10x newer and older answers are reused; any other answer, including a one-file answer,
    // leads to a new question.
    if (answer != kAnswerNewerAll && answer != kAnswerOlderAll) answer = asked_answer(st, source, target);
    switch (answer) {
      case kAnswerOverwrite:
      case kAnswerOverwriteAll: return true;
      case kAnswerNewer:
      case kAnswerNewerAll: return newer;
      case kAnswerOlder:
      case kAnswerOlderAll: return !newer;
      case kAnswerSkip: return false;
      default: break;
    }
  }
  // Cancel is kept in `answer`, so a later file of the same walk cancels without asking.
  answer = kAnswerCancel;
  cancelled = true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Copy and move

struct CopyKind {
  // True for the move forms: a source that is the same file as its target is then passed over, not
  // an error.
  bool move;
  int from_error;   // 1009 / 1004
  int failed;       // 1008 / 1003
  int space_error;  // 1404 / 1405
};
// The numbers follow the order of the fields; copy and move differ only in these values.
constexpr CopyKind kCopy{false, 1009, 1008, 1404};
constexpr CopyKind kMove{true, 1004, 1003, 1405};

// Whether the target's volume has room for what the copy adds; a check that cannot be made
// is not taken as room.
bool room_for(const std::u16string& source, const std::u16string& target) {
  std::uint64_t need = 0, have = 0, old = 0;
  // A source whose size cannot be read counts as no room.
  if (!platform::entry_size(source, need)) return false;
  // Replacing a target at least as large as the source frees enough: need 100, old 150 gives true.
  if (platform::entry_size(target, old) && old >= need) return true;
  const std::u16string folder = without_trailing_separator(
      target.substr(0, split_name(target, platform::kDriveLetters).dir_end));
  // Only the growth must fit: need 100 and old 40 ask for 60 free bytes. old is below need here,
  // so the subtraction cannot wrap. A target without a directory part asks about ".".
  return platform::free_space(folder.empty() ? u"." : folder, have) && have >= need - old;
}

// Same letter rules as the attribute set functions: upper case sets, lower case clears, later
// letters win. Read or write failures are passed over and the copy still succeeds.
void apply_letters(const std::u16string& path, std::string_view letters) {
  std::uint32_t bits;
  if (!platform::read_attributes(path, bits)) return;
  bits &= ~platform::kAttrDirectory;
  constexpr struct {
    char name;
    std::uint32_t bit;
  } kLetters[] = {{'R', platform::kAttrReadOnly},
                  {'A', platform::kAttrArchive},
                  {'S', platform::kAttrSystem},
                  {'H', platform::kAttrHidden}};
  for (char c : letters)
    for (const auto& l : kLetters) {
      if (c == l.name) bits |= l.bit;
      if (c == (l.name | 0x20)) bits &= ~l.bit;
    }
  platform::write_attributes(path, bits);
}

// A copy to a port sends the bytes to the device: there is no file to create or replace.
bool names_port(const std::u16string& target) {
  // Platforms without port names never send to a port.
  if constexpr (!platform::kPortNames) return false;
  return is_port_name(
      std::u16string_view(target).substr(split_name(target, platform::kDriveLetters).dir_end));
}

bool copy_to_port(InterpreterState& st, const std::u16string& source, const std::u16string& port) {
  platform::File in, out;
  // The two system labels tell the source open apart from the port open in the recorded failure.
  if (!in.open_read(source, platform::kShareRead)) {
    record_system_failure(st, 0, "CreateFile (1)");
    set_error(st, kErrPortFile);
    return false;
  }
  if (!out.open_existing_write(port)) {
    record_system_failure(st, 0, "CreateFile (2)");
    set_error(st, kErrPortOpen);
    return false;
  }
  std::uint64_t size = 0;
  // An empty source, or one whose length cannot be read, sends nothing and succeeds.
  if (!in.length(size) || size == 0) return true;
  // The buffer is never larger than kAppendChunk, and smaller for a short file.
  std::string chunk(static_cast<std::size_t>(std::min<std::uint64_t>(size, kAppendChunk)), '\0');
  for (;;) {
    const std::int64_t n = in.read(chunk.data(), chunk.size());
    // A read of 0 bytes ends the copy with success.
    if (n == 0) return true;
    if (n < 0) {
      record_system_failure(st, 0, "ReadFile");
      set_error(st, kErrPortRead);
      return false;
    }
    if (!out.write(chunk.data(), static_cast<std::size_t>(n))) {
      record_system_failure(st, 0, "WriteFile");
      set_error(st, kErrPortWrite);
      return false;
    }
  }
}

template <const CopyKind& K, bool kAttr>
void copy_family(InterpreterState& st, CallContext& call) {
  // Argument 3 asks for the overwrite question; in quiet mode that is refused before any file is
  // touched.
  const bool warning = call.args[3].integer != 0;
  if (warning && st.quiet) {
    set_error(st, kErrWarningInBackground);
    return;
  }
  // Only the attribute forms read argument 4, and only its first 8 characters.
  const std::string letters = kAttr ? std::string(ansi_arg(st, call, 4).substr(0, 8)) : "";
  // Without the warning the answer starts as overwrite-all, so confirm_overwrite never asks; 0
  // makes it ask for each existing target.
  int answer = warning ? 0 : kAnswerOverwriteAll;
  // The mask is prepared once and mapped for each source.
  const std::u16string mask = prepared_mask(wide_arg(st, call, 2));
  walk_file_list(st, wide_arg(st, call, 1), WalkOptions{}, [&](const std::u16string& source) {
    // A directory or missing entry in the list raises the from-error and stops the walk.
    if (platform::path_kind(source) != platform::PathKind::kFile) {
      set_error(st, K.from_error);
      return false;
    }
    const std::u16string target = mapped_target(source, mask);
    if (target.empty()) {
      set_error(st, K.failed);
      return false;
    }
    // Compared as files, not as text, so two spellings of one file are caught before anything is
    // opened.
    if (platform::same_file(source, target)) {
      // A copy onto itself would read what it is cutting; a move there has nothing to do.
      if (K.move) return true;
      set_error(st, K.failed);
      return false;
    }
    bool cancelled = false;
    // A skipped file returns true and the walk goes on; a cancel raises kErrCancel and stops it.
    if (!confirm_overwrite(st, answer, source, target, cancelled)) {
      if (cancelled) set_error(st, kErrCancel);
      return !cancelled;
    }
    // Space is checked after the question, so a skipped file never needs room.
    if (!room_for(source, target)) {
      set_error(st, K.space_error);
      return false;
    }
    // Only a copy sends to a port; a move to a port name goes through move_file.
    if (!K.move && names_port(target)) return copy_to_port(st, source, target);
    const bool done = K.move ? platform::move_file(source, target)
                             : platform::copy_file(source, target);
    if (!done) {
      record_system_failure(st, 0, K.move ? "FileMove" : "CopyFile");
      set_error(st, K.failed);
      return false;
    }
    // The letters are applied to the target, so the source keeps its attributes.
    if (kAttr) apply_letters(target, letters);
    return true;
  });
  return_int(call, 1);
}

// ---------------------------------------------------------------------------------------------
// FileAppend

bool append_one(InterpreterState& st, const std::u16string& source, const std::u16string& target) {
  platform::File in, out;
  if (!in.open_read(source, platform::kShareRead)) {
    record_system_failure(st, 0, "FileAppend: open existing");
    set_error(st, kErrAppendFrom);
    return false;
  }
  std::uint64_t end = 0;
  // The target is opened for update and positioned at its current length, so the source's bytes go
  // after what it already holds.
  if (!out.open_update(target, 0) || !out.length(end) || !out.seek(end)) {
    record_system_failure(st, 0, "FileAppend: open new");
    set_error(st, kErrAppendTo);
    return false;
  }
  std::string chunk(kAppendChunk, '\0');
  for (;;) {
    const std::int64_t n = in.read(chunk.data(), chunk.size());
    if (n == 0) return true;
    // A failed read and a failed write raise the same error; the recorded label tells them apart.
    if (n < 0 || !out.write(chunk.data(), static_cast<std::size_t>(n))) {
      record_system_failure(st, 0, n < 0 ? "FileAppend: read existing" : "FileAppend: write new");
      set_error(st, kErrAppendIo);
      return false;
    }
  }
}

void file_append(InterpreterState& st, CallContext& call) {
  const std::u16string mask = prepared_mask(wide_arg(st, call, 2));
  const bool ok = walk_file_list(st, wide_arg(st, call, 1), WalkOptions{}, [&](const std::u16string& source) {
    // The target is mapped before the source is checked, but it is used only once the source is
    // known to be a file.
    const std::u16string target = mapped_target(source, mask);
    if (platform::path_kind(source) != platform::PathKind::kFile) {
      set_error(st, kErrAppendFrom);
      return false;
    }
    // An append onto itself would never reach the end.
    if (target.empty() || platform::same_file(source, target)) {
      set_error(st, kErrAppendTo);
      return false;
    }
    // The whole source size must fit in the free space, since an append adds every byte rather
    // than replacing any.
    std::uint64_t need = 0, have = 0;
    const std::u16string folder = without_trailing_separator(
        target.substr(0, split_name(target, platform::kDriveLetters).dir_end));
    if (!platform::entry_size(source, need) || !platform::free_space(folder, have) ||
        have < need) {
      set_error(st, kErrAppendSpace);
      return false;
    }
    // The first failing append stops the walk; targets appended before it keep their new bytes.
    return append_one(st, source, target);
  });
  // Gives 1 or 0 as the walk ended; on 0 an error has also been raised.
  return_int(call, ok ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// FileRename, FileMapName

void file_rename(InterpreterState& st, CallContext& call) {
  const std::u16string mask = prepared_mask(wide_arg(st, call, 2));
  const bool ok = walk_file_list(st, wide_arg(st, call, 1), WalkOptions{}, [&](const std::u16string& source) {
    const std::u16string target = mapped_target(source, mask);
    // Never onto another file: the name must be free, or the same file spelt otherwise.
    const bool free_name = !path_exists(target) || platform::same_file(source, target);
    // A target equal to the source as text needs nothing done and counts as success, while a
    // different spelling of the same file is still renamed.
    if (target.empty() || !free_name || !path_exists(source) ||
        (target != source && !platform::rename_file(source, target))) {
      // Every failing case, including an empty target and a missing source, raises the same rename
      // error.
      record_system_failure(st, 0, "FileRename");
      set_error(st, kErrRenameFailed);
      return false;
    }
    return true;
  });
  return_int(call, ok ? 1 : 0);
}

void file_map_name(InterpreterState& st, CallContext& call) {
  const std::u16string mask = prepared_mask(wide_arg(st, call, 2));
  // Argument 1 is mapped as given, without a file-list walk and without being made full, and
  // nothing need exist.
  const std::u16string target = mapped_target(wide_arg(st, call, 1), mask);
  // An empty mapped name raises the error instead of returning empty text.
  if (target.empty()) {
    set_error(st, kErrMapName);
    return;
  }
  return_in_form(st, call, std::u16string_view(target));
}

// ---------------------------------------------------------------------------------------------
// FileNameEval1, FileNameEval2: what a list and a mask would do, shown and never done.

void file_name_eval1(InterpreterState& st, CallContext& call) {
  const bool ok = walk_file_list(st, wide_arg(st, call, 1), WalkOptions{}, [&](const std::u16string& p) {
    // Each name the walk yields is shown in its own box, in walk order.
    engine_message_box(st, shown_name(p), "FileNameEval1", 0);
    return true;
  });
  return_int(call, ok ? 1 : 0);
}

void file_name_eval2(InterpreterState& st, CallContext& call) {
  const std::u16string mask = prepared_mask(wide_arg(st, call, 2));
  // Starting at 0 makes confirm_overwrite ask for each existing target, as a copy with the warning
  // would, but nothing is written.
  int answer = 0;
  const bool ok = walk_file_list(st, wide_arg(st, call, 1), WalkOptions{}, [&](const std::u16string& source) {
    const std::u16string target = mapped_target(source, mask);
    bool cancelled = false;
    // Used when the source is not a file; then no question is asked.
    const char* title = "FileNameEval2 Source does not exist";
    if (platform::path_kind(source) == platform::PathKind::kFile) {
      // The answer is remembered across the walk exactly as in a copy, so the 10x answers stop
      // later questions.
      const bool write = confirm_overwrite(st, answer, source, target, cancelled);
      title = cancelled ? "FileNameEval2 User Selected Cancel"
                        : (write ? "FileNameEval2 File OverWritten" : "FileNameEval2 File Untouched");
    }
    engine_message_box(st, shown_name(target), title, 0);
    // A cancel stops the walk, so later sources are neither asked about nor shown.
    return !cancelled;
  });
  return_int(call, ok ? 1 : 0);
}

}  // namespace

// The copy and move rows share copy_family, with the CopyKind choosing copy or move and the bool
// choosing the attribute form.
extern const BuiltinRow kFileCopyingBuiltins[] = {
    {"fileappend", file_append},
    {"filecopy", copy_family<kCopy, false>},
    {"filecopyattr", copy_family<kCopy, true>},
    {"filemapname", file_map_name},
    {"filenameeval1", file_name_eval1},
    {"filenameeval2", file_name_eval2},
    {"filemove", copy_family<kMove, false>},
    {"filemoveattr", copy_family<kMove, true>},
    {"filerename", file_rename},
    {"", nullptr},
};

}  // namespace tav
