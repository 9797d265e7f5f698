// Preparing script text for a run and loading script files for Call.
#include "engine/host/script_loader.h"

#include <new>
#include <vector>

#include "engine/host/encoded_scripts.h"
#include "engine/errors/error_reporting.h"
#include "engine/errors/errors.h"
#include "engine/host/include_expansion.h"
#include "engine/errors/message_lookup.h"
#include "engine/errors/engine_message_box.h"
#include "engine/host/script_preparation.h"
#include "engine/run/script_run.h"
#include "platform/message_box.h"
#include "platform/system.h"

namespace tav {
namespace {

// Errors of the file loader are titled with what failed and carry "Execution Error" as text.
void report_load_failure(InterpreterState& st, int number) {
  // st.error is set before the box is shown. The box has the Execution Error text as its title and
  // the message for `number` as its body.
  st.error = number;
  engine_message_box(st, load_message(st, kMsgExecutionError), load_message(st, number),
                     platform::kMbOk | platform::kMbIconHand);
}

bool decode_if_encoded(InterpreterState& st, std::string& text) {
  // Decoding runs when the instance demands encoded scripts or the text looks encoded; any other
  // text is left as it is.
  if (!st.encoded_scripts_required && !is_encoded_script(text)) return true;
  auto ask = [&st](std::string& code) {
    // A quiet instance never prompts: the code request fails at once.
    if (st.quiet) return false;
    return platform::prompt_text(st.owner_window, load_message(st, kMsgAuthorizationPrompt), "", true,
                                 code);
  };
  auto beep = [] { std::fputc('\a', stderr); };
  // A nonzero result from decode_script is that decode failure's error number and is reported as a
  // fatal error with no title.
  int failure = decode_script(text, ask, beep);
  if (failure) {
    report_fatal(st, failure, "");
    return false;
  }
  return true;
}

}  // namespace

PrepareResult prepare_script_text(InterpreterState& st, std::string& text, std::size_t limit,
                                  std::string_view including_file) {
  // `text` is wiped whether or not the conversion works. On failure the caller gets kUnicodeFailed
  // and reports it itself.
  if (starts_with_utf16_bom(text)) {
    std::string converted;
    bool ok = convert_utf16_script(text, limit, st.code_page, converted);
    wipe(text);
    if (!ok) return PrepareResult::kUnicodeFailed;
    text.swap(converted);
  }
  normalize_line_ends(text);
  // Expansion starts at depth 0 with the default size limit, and only when the instance asks for
  // load-time includes.
  if ((st.include_flags & kIncludeAtLoad) && !text.empty()) {
    std::string failed;
    long r = expand_includes(text, including_file, 0, failed);
    // Cancellation gets its own terminated-by-user box naming the including file, instead of the
    // fatal report used for other failures.
    if (r == kIncludeCancelled) {
      st.error = kErrCancel;
      engine_message_box(st, load_message(st, kMsgTerminatedByUser), including_file,
                         platform::kMbOk | platform::kMbIconExclamation);
      return PrepareResult::kIncludeFailed;
    }
    if (int message = include_failure_message(r)) {
      // The include that failed, or that carried the text past its largest size, is the title.
      bool named = r == kIncludeFileFailed || r == kIncludeTooLarge;
      report_fatal(st, message, named ? std::string_view(failed) : "");
      return PrepareResult::kIncludeFailed;
    }
  }
  return PrepareResult::kOk;
}

bool load_script_file(InterpreterState& st, std::string_view path, std::string& text) {
  bool short_read = false;
  // Only an allocation failure while reading is caught here. An unreadable file is reported as not
  // found, with its path.
  try {
    if (!platform::read_whole_file(path, text, &short_read)) {
      report_fatal(st, kErrScriptNotFound, path);
      return false;
    }
  } catch (const std::bad_alloc&) {
    report_load_failure(st, kErrScriptAlloc);
    return false;
  }
  // A partly read file is wiped and refused, never run short.
  if (short_read) {
    wipe(text);
    report_load_failure(st, kErrScriptRead);
    return false;
  }
  if (!decode_if_encoded(st, text)) {
    wipe(text);
    return false;
  }
  // A converted UTF-16 text is never longer than its source in bytes.
  PrepareResult r = prepare_script_text(st, text, text.size() + 1, path);
  // prepare_script_text has already wiped the text on this path; the path is named in the report.
  // Include failures were reported inside it, so they only need the wipe.
  if (r == PrepareResult::kUnicodeFailed) {
    report_fatal(st, kErrUnicodeScript, path);
    return false;
  }
  if (r != PrepareResult::kOk) {
    wipe(text);
    return false;
  }
  return true;
}

int call_script_file(InterpreterState& st, std::string_view path) {
  std::string text;
  if (!load_script_file(st, path, text)) return 0;
  // The body is copied with a trailing NUL byte, and that NUL is scrambled with the rest. The
  // clear string is wiped before the run, so only the scrambled copy stays in memory while the
  // script runs.
  std::vector<std::uint8_t> body(text.begin(), text.end());
  body.push_back(0);
  wipe(text);
  scramble(body.data(), body.size());
  return run_script(st, ScriptBody{body.data(), body.size(), 0});
}

}  // namespace tav
