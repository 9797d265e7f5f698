// The error dialogs on Windows: the stop and continue dialogs and the traceback list, built
// from the library's dialog templates and driven by the exported procedure ErrorMsgProc.
#include "platform/error_dialog.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/system.h"
#include "platform/win32/resource_module.h"
#include "resources/error_dialogs.h"

// The library exports it by name, so a host or an extender that runs the ERRORMSG templates
// itself gets the same behaviour.
extern "C" INT_PTR CALLBACK ErrorMsgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

namespace tav::platform {
namespace {

constexpr INT_PTR kAnswerExit = 0;
constexpr INT_PTR kAnswerContinue = 1;

const ErrorDialogContent* content_of(HWND dialog) {
  return reinterpret_cast<const ErrorDialogContent*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

void set_text(HWND dialog, int id, const std::string& text) {
  SetDlgItemTextA(dialog, id, text.c_str());
}

// Leaves the template's caption in place when the engine supplied none.
void set_label(HWND dialog, int id, const std::string& label) {
  if (!label.empty()) set_text(dialog, id, label);
}

// Static controls break lines at LF, but an edit control or a caption would show it as a box.
std::string one_line(const std::string& text) {
  std::string s = text;
  std::replace(s.begin(), s.end(), '\n', ' ');
  std::replace(s.begin(), s.end(), '\r', ' ');
  return s;
}

// ---- the traceback list

INT_PTR CALLBACK stack_info_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    switch (msg) {
      case WM_INITDIALOG: {
        const auto* c = reinterpret_cast<const ErrorDialogContent*>(lp);
        if (!c->traceback_title.empty()) SetWindowTextA(dialog, c->traceback_title.c_str());
        HWND list = GetDlgItem(dialog, TAV_STACK_LIST);
        auto font = static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT));
        SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // The list scrolls sideways only as far as it is told its widest row reaches.
        HDC dc = GetDC(list);
        HGDIOBJ old = SelectObject(dc, font);
        LONG widest = 0;
        for (const std::string& row : c->traceback_rows) {
          SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
          SIZE extent{};
          if (GetTextExtentPoint32A(dc, row.data(), static_cast<int>(row.size()), &extent))
            widest = std::max(widest, extent.cx);
        }
        SelectObject(dc, old);
        ReleaseDC(list, dc);
        SendMessageA(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest + 8), 0);
        return TRUE;
      }
      case WM_COMMAND:
        if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
          EndDialog(dialog, LOWORD(wp));
          return TRUE;
        }
        return FALSE;
      default:
        return FALSE;
    }
  } catch (...) {
    // Nothing may unwind into the system's frames; the list just stays as far as it got.
    return FALSE;
  }
}

// ---- the error dialogs

void initialise(HWND dialog, const ErrorDialogContent& c) {
  SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&c));
  SetWindowTextA(dialog, one_line(c.caption).c_str());
  SendDlgItemMessageA(dialog, TAV_ERR_ICON, STM_SETICON,
                      reinterpret_cast<WPARAM>(LoadIconA(nullptr, IDI_HAND)), 0);
  set_text(dialog, TAV_ERR_HEADING, c.heading);
  set_text(dialog, TAV_ERR_SCRIPT_PATH, c.script_path);
  set_text(dialog, TAV_ERR_TEXT, c.error_text);
  set_text(dialog, TAV_ERR_WHERE_LINE, c.where_line);
  set_text(dialog, TAV_ERR_WHERE_IN, c.where_in);
  set_text(dialog, TAV_ERR_FAILING_LINE, one_line(c.failing_line));
  set_text(dialog, TAV_ERR_PRODUCT_INFO, c.product_info);

  set_label(dialog, TAV_ERR_MORE_INFO, c.more_info_label);
  EnableWindow(GetDlgItem(dialog, TAV_ERR_MORE_INFO), !c.additional_info.empty());
  set_label(dialog, TAV_ERR_TRACEBACK, c.traceback_label);
  set_label(dialog, TAV_ERR_SUPPORT, c.support_label);
  ShowWindow(GetDlgItem(dialog, TAV_ERR_SUPPORT), c.support_url.empty() ? SW_HIDE : SW_SHOW);

  if (c.can_continue) {
    set_label(dialog, TAV_ERR_CONTINUE, c.continue_label);
    set_label(dialog, TAV_ERR_EXIT, c.exit_label);
  } else {
    // The run ends whatever the user does, so the one button only acknowledges the error.
    set_label(dialog, TAV_ERR_CONTINUE, c.ok_label.empty() ? c.exit_label : c.ok_label);
  }
  SetFocus(GetDlgItem(dialog, TAV_ERR_CONTINUE));
}

bool command(HWND dialog, int id) {
  const ErrorDialogContent* c = content_of(dialog);
  switch (id) {
    case TAV_ERR_CONTINUE:
      // In the stop dialog the one button carries this id but still means Exit.
      EndDialog(dialog, c && c->can_continue ? kAnswerContinue : kAnswerExit);
      return true;
    case TAV_ERR_EXIT:
      EndDialog(dialog, kAnswerExit);
      return true;
    case TAV_ERR_MORE_INFO:
      if (c && !c->additional_info.empty())
        MessageBoxA(dialog, c->additional_info.c_str(), c->more_info_title.c_str(),
                    MB_OK | MB_ICONINFORMATION);
      return true;
    case TAV_ERR_TRACEBACK:
      if (c)
        DialogBoxParamA(resource_module(), "STACKINFO", dialog, stack_info_proc,
                        reinterpret_cast<LPARAM>(c));
      return true;
    case TAV_ERR_SUPPORT:
      if (c && !c->support_url.empty()) {
        // Close first: the browser must not open behind a modal dialog that still holds focus.
        std::string url = c->support_url;
        EndDialog(dialog, kAnswerExit);
        ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      }
      return true;
    default:
      return false;
  }
}

// Without its template (a module handle that is not the library's) the error must still be
// seen and answered, so it falls back to a message box.
ErrorDialogAnswer fallback_box(HWND owner, const ErrorDialogContent& c) {
  std::string text = c.error_text;
  for (const std::string* line : {&c.where_line, &c.where_in, &c.failing_line})
    if (!line->empty()) text += "\n" + *line;
  UINT type = (c.can_continue ? MB_OKCANCEL : MB_OK) | MB_ICONHAND | MB_SETFOREGROUND;
  int answer = MessageBoxA(owner, text.c_str(), c.caption.c_str(), type);
  return c.can_continue && answer == IDOK ? ErrorDialogAnswer::kContinue
                                          : ErrorDialogAnswer::kExit;
}

}  // namespace

ErrorDialogAnswer show_error_dialog(std::uintptr_t owner, const ErrorDialogContent& content) {
  HWND owner_window = reinterpret_cast<HWND>(owner);
  const char* name = content.can_continue ? "ERRORMSGB" : "ERRORMSG";
  INT_PTR r = DialogBoxParamA(resource_module(), name, owner_window, ErrorMsgProc,
                              reinterpret_cast<LPARAM>(&content));
  if (r == -1) return fallback_box(owner_window, content);
  return r == kAnswerContinue && content.can_continue ? ErrorDialogAnswer::kContinue
                                                      : ErrorDialogAnswer::kExit;
}

}  // namespace tav::platform

extern "C" INT_PTR CALLBACK ErrorMsgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    switch (msg) {
      case WM_INITDIALOG:
        tav::platform::initialise(dialog,
                                  *reinterpret_cast<const tav::platform::ErrorDialogContent*>(lp));
        // Focus was placed on the answer button; TRUE would move it to the read-only line.
        return FALSE;
      case WM_COMMAND:
        return tav::platform::command(dialog, LOWORD(wp)) ? TRUE : FALSE;
      default:
        return FALSE;
    }
  } catch (...) {
    // No C++ exception may unwind through the system's dialog manager.
    return FALSE;
  }
}
