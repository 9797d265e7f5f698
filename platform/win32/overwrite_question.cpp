// The overwrite question on Windows: the library's "FILEWARN" template run by its exported
// dialog procedure. Each button ends the box with its answer; the close box is Cancel.
#include <windows.h>

#include <string>

#include "platform/overwrite_question.h"
#include "platform/win32/resource_module.h"
#include "resources/overwrite_dialog.h"

// Exported by name, so a host or an extender that runs the template itself gets the same box.
extern "C" INT_PTR CALLBACK OverwriteProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

namespace tav::platform {
namespace {

// The buttons' controls, in the order of kOverwriteAnswers.
constexpr int kButtonIds[kOverwriteButtons] = {IDOK,          TAV_WARN_ALL,       TAV_WARN_NEWER,
                                               TAV_WARN_NEWER_ALL, TAV_WARN_OLDER,
                                               TAV_WARN_OLDER_ALL, TAV_WARN_SKIP, IDCANCEL};

const wchar_t* wide(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// The file's last-write time in the user's short date and time formats; empty when unreadable.
std::u16string when_written(const std::u16string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  FILETIME local;
  SYSTEMTIME t;
  if (!GetFileAttributesExW(wide(path), GetFileExInfoStandard, &data) ||
      !FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &t))
    return {};
  wchar_t date[80] = L"";
  wchar_t time[80] = L"";
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, date, 80);
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &t, nullptr, time, 80);
  std::wstring w = std::wstring(date) + L" " + time + L"   ";
  return std::u16string(w.begin(), w.end());
}

void open_box(HWND dialog, const OverwriteAsk& a) {
  SetWindowTextW(dialog, wide(a.title));
  SetDlgItemTextW(dialog, TAV_WARN_REPLACE_LINE, wide(a.replace_line));
  SetDlgItemTextW(dialog, TAV_WARN_TARGET, wide(a.target));
  SetDlgItemTextW(dialog, TAV_WARN_TARGET_INFO, wide(when_written(a.target) + a.target_size));
  SetDlgItemTextW(dialog, TAV_WARN_WITH_LINE, wide(a.with_line));
  SetDlgItemTextW(dialog, TAV_WARN_SOURCE, wide(a.source));
  SetDlgItemTextW(dialog, TAV_WARN_SOURCE_INFO, wide(when_written(a.source) + a.source_size));
  for (int i = 0; i < kOverwriteButtons; ++i)
    SetDlgItemTextW(dialog, kButtonIds[i], wide(a.buttons[i]));
}

INT_PTR overwrite_box(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    open_box(dialog, *reinterpret_cast<const OverwriteAsk*>(lp));
    return TRUE;
  }
  if (msg == WM_CLOSE) {
    EndDialog(dialog, kOverwriteCancel);
    return TRUE;
  }
  if (msg != WM_COMMAND || HIWORD(wp) != BN_CLICKED) return FALSE;
  for (int i = 0; i < kOverwriteButtons; ++i) {
    if (LOWORD(wp) != kButtonIds[i]) continue;
    EndDialog(dialog, kOverwriteAnswers[i]);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

bool ask_overwrite(std::uintptr_t owner, const OverwriteAsk& ask, int& answer) {
  const INT_PTR r = DialogBoxParamW(resource_module(), L"FILEWARN", reinterpret_cast<HWND>(owner),
                                    OverwriteProc, reinterpret_cast<LPARAM>(&ask));
  answer = kOverwriteCancel;
  for (int a : kOverwriteAnswers)
    if (r == a) answer = a;
  return true;
}

}  // namespace tav::platform

extern "C" INT_PTR CALLBACK OverwriteProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    return tav::platform::overwrite_box(dialog, msg, wp, lp);
  } catch (...) {
    EndDialog(dialog, tav::platform::kOverwriteCancel);
    return TRUE;
  }
}
