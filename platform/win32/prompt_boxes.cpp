// The standard input, text and list boxes on Windows, from the library's dialog templates and
// driven by its exported dialog procedures. They speak the wide interface, so that both forms of
// the functions reach the user unchanged.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/prompts.h"
#include "platform/system.h"
#include "platform/win32/resource_module.h"
#include "resources/prompt_boxes.h"

// Exported by name, so a host or an extender that runs the templates itself gets the same boxes.
extern "C" INT_PTR CALLBACK GetVarBoxProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// The three procedures wrap line_box, text_box and list_box in guarded, for the line or password
// templates, the text templates and the list templates.
extern "C" INT_PTR CALLBACK AskTextBoxDlg(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
extern "C" INT_PTR CALLBACK AskTextDlg(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

namespace tav::platform {
namespace {

// Character limit set on the line box's edit.
constexpr int kMaxLine = 2049;
constexpr int kMarginX = 18;      // the list or edit keeps this much less than the width
constexpr int kEditGap = 160;     // the text box's edit keeps this much less than the height
constexpr int kListGap = 70;      // the list keeps this much less than the height
constexpr int kButtonsAbove = 42;  // the buttons stay this far above the bottom
constexpr int kListFrameBit = 2;

// What a box's procedure works on: set before the box opens, the answer read when it closes.
struct BoxState {
  // look is always set; ask_line, ask_text and ask_list each set exactly one of line, text and
  // list, and the procedure reads only that one.
  const PromptLook* look = nullptr;
  const LineAsk* line = nullptr;
  const TextAsk* text = nullptr;
  const ListAsk* list = nullptr;
  // answer is filled when OK is pressed and chosen when the list box ends; the ask_ functions copy
  // them out only on kOk.
  std::u16string answer;
  std::vector<std::u16string> chosen;
  // Makes place_caret act on the first focus only.
  bool caret_placed = false;
  int button_spacing = 0;  // between the left edges of the two buttons
};

BoxState* state_of(HWND dialog) {
  // Null until WM_INITDIALOG attaches the state, so messages that can come earlier, such as
  // WM_SIZE, must check it before use.
  return reinterpret_cast<BoxState*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

BoxState* attach(HWND dialog, LPARAM lp) {
  // lp is the BoxState address that run_box passes to DialogBoxParamW.
  auto* s = reinterpret_cast<BoxState*>(lp);
  SetWindowLongPtrA(dialog, DWLP_USER, lp);
  return s;
}

// char16_t and wchar_t are both 16 bits on Windows, so the text is passed as is.
const wchar_t* wide(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

std::u16string window_text(HWND w) {
  int n = GetWindowTextLengthW(w);
  std::u16string s(static_cast<std::size_t>(n) + 1, u'\0');
  // The length can overstate the text, so the string is cut to the count actually copied; a
  // failure gives an empty string.
  n = GetWindowTextW(w, reinterpret_cast<wchar_t*>(s.data()), n + 1);
  s.resize(static_cast<std::size_t>(std::max(n, 0)));
  return s;
}

void name_buttons(HWND dialog, const PromptLook& look) {
  SetDlgItemTextW(dialog, IDOK, wide(look.ok_name));
  SetDlgItemTextW(dialog, IDCANCEL, wide(look.cancel_name));
}

void gui_font(HWND dialog, int id) {
  SendDlgItemMessageA(dialog, id, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                      TRUE);
}

// The next box position, in thousandths of the screen, when the script set one.
void place(HWND dialog, const PromptLook& look) {
  const int* p = look.position;
  // position holds left, top, right and bottom; a zero or negative right or bottom keeps the
  // template's place. On a 1920 by 1080 screen, {250, 100, 750, 600} gives left 480, top 108,
  // width 960 and height 540.
  if (p[2] <= 0 || p[3] <= 0) return;
  const int w = GetSystemMetrics(SM_CXSCREEN);
  const int h = GetSystemMetrics(SM_CYSCREEN);
  const int left = MulDiv(p[0], w, 1000);
  const int top = MulDiv(p[1], h, 1000);
  MoveWindow(dialog, left, top, MulDiv(p[2], w, 1000) - left, MulDiv(p[3], h, 1000) - top, TRUE);
}

void activate(HWND dialog, const PromptLook& look) {
  if (look.activation > 0) SetForegroundWindow(dialog);
  if (look.sounds) MessageBeep(MB_ICONQUESTION);
}

// Keeps the edit or list below the prompt sized to the box and the buttons centred below it.
void lay_out(HWND dialog, int body_id, int gap, int spacing) {
  RECT client;
  GetClientRect(dialog, &client);
  const int width = client.right;
  const int height = client.bottom;
  HWND body = GetDlgItem(dialog, body_id);
  RECT r;
  GetWindowRect(body, &r);
  // Converts the two screen corners to client coordinates of the box.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  // The body keeps its top-left corner and takes the client width less kMarginX and the height
  // less gap, never under 10 pixels; a 400 by 300 client gives a text box's edit 382 by 140.
  MoveWindow(body, r.left, r.top, std::max(width - kMarginX, 10), std::max(height - gap, 10), TRUE);
  if (HWND prompt = GetDlgItem(dialog, TAV_PROMPT_TEXT)) {
    RECT pr;
    GetWindowRect(prompt, &pr);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&pr), 2);
    MoveWindow(prompt, pr.left, pr.top, std::max(width - kMarginX, 10), pr.bottom - pr.top, TRUE);
  }
  HWND ok = GetDlgItem(dialog, IDOK);
  HWND cancel = GetDlgItem(dialog, IDCANCEL);
  RECT b;
  GetWindowRect(ok, &b);
  const int bw = b.right - b.left;
  const int bh = b.bottom - b.top;
  const int pair = spacing + bw;
  // The buttons are centred as a pair and set in the middle of the bottom kButtonsAbove pixels:
  // with width 400, buttons 75 by 25 and spacing 85, OK sits at x 120 and Cancel at 205, both 34
  // pixels above the bottom.
  const int left = (width - pair) / 2;
  MoveWindow(ok, left, height - kButtonsAbove + (kButtonsAbove - bh) / 2, bw, bh, TRUE);
  MoveWindow(cancel, left + spacing, height - kButtonsAbove + (kButtonsAbove - bh) / 2, bw, bh,
             TRUE);
}

int button_spacing(HWND dialog) {
  RECT a, b;
  GetWindowRect(GetDlgItem(dialog, IDOK), &a);
  GetWindowRect(GetDlgItem(dialog, IDCANCEL), &b);
  // Measured from the template at WM_INITDIALOG, before lay_out moves the buttons, so the distance
  // stays the same through every resize.
  return b.left - a.left;
}

// Exceptions never reach the system's frames: a failure ends the box as a failure.
template <class F>
INT_PTR guarded(HWND dialog, F&& body) {
  try {
    return body();
  } catch (...) {
    // -1 is neither IDOK nor IDCANCEL, so run_box reports kFailed.
    EndDialog(dialog, -1);
    return TRUE;
  }
}

// The parts the line boxes and the text boxes share: their texts when they open, and the end.
void open_input_box(HWND dialog, BoxState& s, const std::u16string& title,
                    const std::u16string& prompt, const std::u16string& text, WPARAM limit) {
  SetWindowTextW(dialog, wide(title));
  SetDlgItemTextW(dialog, TAV_PROMPT_TEXT, wide(prompt));
  // A limit of 0 lets the edit take the largest amount of text its control allows.
  SendDlgItemMessageW(dialog, TAV_PROMPT_EDIT, EM_LIMITTEXT, limit, 0);
  SetDlgItemTextW(dialog, TAV_PROMPT_EDIT, wide(text));
  name_buttons(dialog, *s.look);
  // Font option 2 puts the default GUI font on the prompt, edit and both buttons.
  if (s.look->font_option == 2) {
    for (int id : {TAV_PROMPT_TEXT, TAV_PROMPT_EDIT, IDOK, IDCANCEL}) gui_font(dialog, id);
  }
}

// OK keeps the edit's text; Cancel and the close button end the box without it.
INT_PTR end_input_box(HWND dialog, UINT msg, WPARAM wp) {
  // IDCANCEL also arrives from the Escape key in a dialog.
  const bool cancel = msg == WM_CLOSE || (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL);
  const bool ok = msg == WM_COMMAND && LOWORD(wp) == IDOK;
  // Any other message returns FALSE so the dialog manager handles it as usual.
  if (!ok && !cancel) return FALSE;
  if (ok) state_of(dialog)->answer = window_text(GetDlgItem(dialog, TAV_PROMPT_EDIT));
  EndDialog(dialog, ok ? IDOK : IDCANCEL);
  return TRUE;
}

INT_PTR line_box(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_INITDIALOG) return end_input_box(dialog, msg, wp);
  BoxState* s = attach(dialog, lp);
  // A password box never shows the default text, and the line box is neither placed nor laid out
  // when resized.
  open_input_box(dialog, *s, s->line->title, s->line->prompt,
                 s->line->password ? std::u16string() : s->line->default_text, kMaxLine);
  activate(dialog, *s->look);
  return TRUE;
}

// The first focus would select the whole text; with caret_at_end the caret goes to its end.
bool place_caret(HWND dialog, BoxState& s) {
  if (!s.text->caret_at_end || s.caret_placed) return false;
  s.caret_placed = true;
  HWND edit = GetDlgItem(dialog, TAV_PROMPT_EDIT);
  const int end = GetWindowTextLengthW(edit);
  // Posted rather than sent, so the caret moves after the edit has finished its own handling of
  // the focus.
  PostMessageA(edit, EM_SETSEL, end, end);
  PostMessageA(edit, EM_SCROLLCARET, 0, 0);
  return true;
}

INT_PTR text_box(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  BoxState* s = state_of(dialog);
  switch (msg) {
    case WM_INITDIALOG:
      s = attach(dialog, lp);
      open_input_box(dialog, *s, s->text->title, s->text->prompt, s->text->default_text, 0);
      s->button_spacing = button_spacing(dialog);
      place(dialog, *s->look);
      activate(dialog, *s->look);
      return TRUE;
    case WM_SIZE:
      // WM_SIZE can come before WM_INITDIALOG, when s is still null.
      if (s) lay_out(dialog, TAV_PROMPT_EDIT, kEditGap, s->button_spacing);
      return FALSE;
    case WM_COMMAND:
      // Only the first focus is claimed; later focus changes fall through to end_input_box, which
      // ignores them.
      if (LOWORD(wp) == TAV_PROMPT_EDIT && HIWORD(wp) == EN_SETFOCUS && s && place_caret(dialog, *s))
        return TRUE;
      return end_input_box(dialog, msg, wp);
    default:
      return end_input_box(dialog, msg, wp);
  }
}

void fill_list(HWND list, const ListAsk& ask) {
  for (const std::u16string& item : ask.items) {
    // The template's list sorts what is added; inserting at the end keeps the order given.
    const UINT how = ask.sorted ? LB_ADDSTRING : LB_INSERTSTRING;
    const WPARAM where = ask.sorted ? 0 : static_cast<WPARAM>(-1);
    SendMessageW(list, how, where, reinterpret_cast<LPARAM>(wide(item)));
  }
}

std::u16string list_entry(HWND list, int index) {
  const LRESULT n = SendMessageW(list, LB_GETTEXTLEN, index, 0);
  // An index outside the list gives an empty entry.
  if (n == LB_ERR) return {};
  std::u16string s(static_cast<std::size_t>(n) + 1, u'\0');
  const LRESULT got = SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(s.data()));
  s.resize(got == LB_ERR ? 0 : static_cast<std::size_t>(got));
  return s;
}

bool has_selection(HWND list, int select) {
  // A single-choice list has a selection when its current index is valid; the others when at least
  // one item is selected.
  if (select == kSelectSingle) return SendMessageA(list, LB_GETCURSEL, 0, 0) != LB_ERR;
  const LRESULT n = SendMessageA(list, LB_GETSELCOUNT, 0, 0);
  return n != LB_ERR && n > 0;
}

// False when the list could not say what is selected.
bool read_selection(HWND list, int select, std::vector<std::u16string>& chosen) {
  chosen.clear();
  if (select == kSelectSingle) {
    const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
    // A single-choice list with nothing selected ends with an empty list of choices, which still
    // counts as success.
    if (at != LB_ERR) chosen.push_back(list_entry(list, static_cast<int>(at)));
    return true;
  }
  const LRESULT n = SendMessageA(list, LB_GETSELCOUNT, 0, 0);
  if (n == LB_ERR) return false;
  std::vector<int> at(static_cast<std::size_t>(n));
  // A short answer from the list is treated as a failure.
  if (n > 0 && SendMessageA(list, LB_GETSELITEMS, n, reinterpret_cast<LPARAM>(at.data())) != n)
    return false;
  // Indexes are sorted so the choices follow the list's order: items 4 and 1 selected give item 1,
  // then item 4.
  std::sort(at.begin(), at.end());
  for (int i : at) chosen.push_back(list_entry(list, i));
  return true;
}

void end_list_box(HWND dialog, BoxState& s) {
  HWND list = GetDlgItem(dialog, TAV_PROMPT_LIST);
  // A failed read ends the box with -1, which run_box turns into kFailed.
  EndDialog(dialog, read_selection(list, s.list->select, s.chosen) ? IDOK : -1);
}

INT_PTR list_box(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      BoxState* s = attach(dialog, lp);
      SetWindowTextW(dialog, wide(s->list->title));
      HWND list = GetDlgItem(dialog, TAV_PROMPT_LIST);
      // Font option 1 gives only the list the fixed-pitch system font; option 2 gives the GUI font
      // to the list and buttons.
      if (s->look->font_option == 1) {
        SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(SYSTEM_FIXED_FONT)),
                     TRUE);
      } else if (s->look->font_option == 2) {
        for (int id : {TAV_PROMPT_LIST, IDOK, IDCANCEL}) gui_font(dialog, id);
      }
      fill_list(list, *s->list);
      name_buttons(dialog, *s->look);
      // With require_selection, OK stays disabled until a selection change enables it.
      if (s->list->require_selection) EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
      if (s->look->list_frame) {
        const LONG_PTR style = GetWindowLongPtrA(dialog, GWL_STYLE);
        SetWindowLongPtrA(dialog, GWL_STYLE, style | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
        // SWP_FRAMECHANGED makes the new style take effect on the frame already drawn.
        SetWindowPos(dialog, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
      }
      s->button_spacing = button_spacing(dialog);
      place(dialog, *s->look);
      activate(dialog, *s->look);
      return TRUE;
    }
    case WM_SIZE:
      if (BoxState* s = state_of(dialog)) lay_out(dialog, TAV_PROMPT_LIST, kListGap, s->button_spacing);
      return FALSE;
    case WM_COMMAND: {
      BoxState* s = state_of(dialog);
      if (!s) return FALSE;
      if (LOWORD(wp) == TAV_PROMPT_LIST) {
        HWND list = GetDlgItem(dialog, TAV_PROMPT_LIST);
        if (HIWORD(wp) == LBN_SELCHANGE && s->list->require_selection)
          EnableWindow(GetDlgItem(dialog, IDOK), has_selection(list, s->list->select));
        // A double-click ends the box only when OK is enabled, so it respects require_selection.
        if (HIWORD(wp) == LBN_DBLCLK && IsWindowEnabled(GetDlgItem(dialog, IDOK)))
          end_list_box(dialog, *s);
        return TRUE;
      }
      if (LOWORD(wp) == IDOK) {
        if (IsWindowEnabled(GetDlgItem(dialog, IDOK))) end_list_box(dialog, *s);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    case WM_CLOSE:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

BoxEnd run_box(std::uintptr_t owner, const wchar_t* templ, DLGPROC proc, BoxState& s) {
  // The template is loaded from resource_module(); the call returns only when the box ends.
  const INT_PTR r = DialogBoxParamW(resource_module(), templ, reinterpret_cast<HWND>(owner), proc,
                                    reinterpret_cast<LPARAM>(&s));
  pump_messages();
  if (r == IDOK) return BoxEnd::kOk;
  if (r == IDCANCEL) return BoxEnd::kCancel;
  // Anything else, including -1 from a failed DialogBoxParamW, guarded or end_list_box, is a
  // failure.
  return BoxEnd::kFailed;
}

}  // namespace

BoxEnd ask_line(std::uintptr_t owner, const LineAsk& ask, const PromptLook& look,
                std::u16string& answer) {
  BoxState s;
  s.look = &look;
  s.line = &ask;
  // The password flag picks the template here and blanks the default text in line_box.
  BoxEnd end = run_box(owner, ask.password ? L"PSWDASK" : L"LINEASK", GetVarBoxProc, s);
  // answer is changed only on OK; on cancel or failure the caller's value stays.
  if (end == BoxEnd::kOk) answer = s.answer;
  return end;
}

BoxEnd ask_text(std::uintptr_t owner, const TextAsk& ask, const PromptLook& look,
                std::u16string& answer) {
  BoxState s;
  s.look = &look;
  s.text = &ask;
  BoxEnd end =
      run_box(owner, ask.no_wrap ? L"ASKTEXTBOX_NOWRAP" : L"ASKTEXTBOX_WRAP", AskTextBoxDlg, s);
  if (end == BoxEnd::kOk) answer = s.answer;
  return end;
}

BoxEnd ask_list(std::uintptr_t owner, const ListAsk& ask, const PromptLook& look,
                std::vector<std::u16string>& chosen) {
  BoxState s;
  s.look = &look;
  s.list = &ask;
  // Multiple and extended selection get their own templates; any other value uses the
  // single-choice one.
  const wchar_t* templ = ask.select == kSelectMultiple   ? L"BOXITEMM"
                         : ask.select == kSelectExtended ? L"BOXITEMME"
                                                         : L"BOXITEM";
  BoxEnd end = run_box(owner, templ, AskTextDlg, s);
  if (end == BoxEnd::kOk) chosen = s.chosen;
  return end;
}

}  // namespace tav::platform

extern "C" INT_PTR CALLBACK GetVarBoxProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  return tav::platform::guarded(dialog, [&] { return tav::platform::line_box(dialog, msg, wp, lp); });
}

extern "C" INT_PTR CALLBACK AskTextBoxDlg(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  return tav::platform::guarded(dialog, [&] { return tav::platform::text_box(dialog, msg, wp, lp); });
}

extern "C" INT_PTR CALLBACK AskTextDlg(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  return tav::platform::guarded(dialog, [&] { return tav::platform::list_box(dialog, msg, wp, lp); });
}
