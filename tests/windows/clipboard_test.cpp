// The text clipboard functions against a second program: this one puts data on the clipboard,
// runs a script in tav.exe (argv[1]) that reads, replaces or appends to it, then reads back what
// the script left there.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/windows/checks.h"
#include "tests/windows/script_runs.h"

namespace {

using tav::test::check;
using tav::test::check_eq;
using tav::test::expect;

// The path of tav.exe, taken from argv[1], is passed to every script run along with g_dir, the
// folder of this program including its trailing separator.
std::string g_tav;
std::string g_dir;

// Tries up to 50 times, 100 ms apart (about 5 seconds in all), because another process, such as
// the tav.exe just run, may still hold the clipboard open.
bool open_clipboard() {
  for (int i = 0; i < 50; ++i) {
    if (OpenClipboard(nullptr)) return true;
    Sleep(100);
  }
  return false;
}

void empty_clipboard() {
  if (!open_clipboard()) return;
  EmptyClipboard();
  CloseClipboard();
}

// The block is moveable, as clipboard data must be; once SetClipboardData accepts it, the system
// owns it, so it is not freed here.
HGLOBAL block_of(const void* data, std::size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!h) return nullptr;
  std::memcpy(GlobalLock(h), data, size);
  GlobalUnlock(h);
  return h;
}

// Replaces the clipboard with text in one format, and a bitmap too when asked.
void put(UINT format, const void* data, std::size_t size, bool with_bitmap = false) {
  if (!open_clipboard()) return;
  EmptyClipboard();
  // A null `data` skips the text format, which is how put_bitmap_only leaves a clipboard holding a
  // bitmap and nothing else.
  if (data) SetClipboardData(format, block_of(data, size));
  // A 1x1 bitmap beside the text lets the writing cases check that ClipPut and ClipAppend drop
  // every other format.
  if (with_bitmap) SetClipboardData(CF_BITMAP, CreateBitmap(1, 1, 1, 32, nullptr));
  CloseClipboard();
}

void put_ansi(const char* text, bool with_bitmap = false) {
  // The size counts the terminating NUL: "abc" gives a block of 4 bytes.
  put(CF_TEXT, text, std::strlen(text) + 1, with_bitmap);
}

void put_wide(const wchar_t* text) {
  put(CF_UNICODETEXT, text, (std::wcslen(text) + 1) * sizeof(wchar_t));
}

void put_bitmap_only() {
  put(0, nullptr, 0, true);
}

std::string read_ansi(UINT format) {
  std::string out = "<none>";
  if (!open_clipboard()) return out;
  if (HANDLE h = GetClipboardData(format)) {
    out = static_cast<const char*>(GlobalLock(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return out;
}

std::wstring read_wide() {
  std::wstring out = L"<none>";
  if (!open_clipboard()) return out;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    out = static_cast<const wchar_t*>(GlobalLock(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return out;
}

bool has_format(UINT format) {
  if (!open_clipboard()) return false;
  bool has = IsClipboardFormatAvailable(format) != 0;
  CloseClipboard();
  return has;
}

std::string run_script(const std::string& name, const std::string& script) {
  return tav::test::run_tav_script(g_tav, g_dir, name, script);
}


// Each case sets the clipboard first, then runs a script; the expected lines have the form name,
// tab, type, tab, value.
void reading_cases() {
  empty_clipboard();
  std::string out = run_script("empty", "a = ClipGet()\nb = ClipGetEx(13)\nc = ClipGetEx(1)\n");
  expect(out, "a\tSTRING\t", "an empty clipboard reads as an empty text");
  expect(out, "b\tUNICODE\t", "an empty clipboard read as UTF-16");
  expect(out, "c\tSTRING\t", "an empty clipboard read as ANSI");

  put_bitmap_only();
  // ErrorMode(@OFF) lets the script go on past the failing read, and LastError() then overwrites
  // the same variable, so g and h end up holding error codes.
  out = run_script("bitmap",
                   "ErrorMode(@OFF)\ng = ClipGet()\ng = LastError()\nh = ClipGetEx(13)\n"
                   "h = LastError()\nb = ClipHasFormat(2)\nt = ClipHasFormat(1)\n");
  expect(out, "g\tINT\t1035", "a bitmap alone is no text");
  expect(out, "h\tINT\t1035", "a bitmap alone is no UTF-16 text");
  expect(out, "b\tINT\t1", "ClipHasFormat sees the bitmap");
  expect(out, "t\tINT\t0", "ClipHasFormat sees no text");

  put_ansi("abc");
  out = run_script("ansi",
                   "a = ClipGet()\nu = ClipGetEx(13)\nt = ClipHasFormat(1)\n"
                   "ErrorMode(@OFF)\nx = ClipGetEx(2)\nx = LastError()\n");
  expect(out, "a\tSTRING\tabc", "ClipGet reads ANSI text");
  expect(out, "u\tUNICODE\tabc", "ClipGetEx(13) converts ANSI text");
  expect(out, "t\tINT\t1", "ClipHasFormat sees the text");
  expect(out, "x\tINT\t1535", "ClipGetEx refuses format 2");

  // Code points 0041, 00E9 and 20AC; in code page 1252 é is E9 and € is 80, which gives the
  // expected ANSI hex 41E980.
  put_wide(L"A\u00e9\u20ac");
  out = run_script("wide",
                   "u = ChrUnicodeToHex(ClipGetEx(13), 1)\na = ChrStringToHex(ClipGetEx(1))\n");
  expect(out, "u\tSTRING\t004100E920AC", "UTF-16 text read unchanged");
  expect(out, "a\tSTRING\t41E980", "UTF-16 text read as ANSI in code page 1252");
}

// The first two cases start with a bitmap beside the text, so each one shows whether the script's
// write removed it.
void writing_cases() {
  put_ansi("old", true);
  std::string out = run_script("put", "r = ClipPut(\"xyz\")\n");
  expect(out, "r\tINT\t1", "ClipPut returns 1");
  check_eq(read_ansi(CF_TEXT), "xyz", "ClipPut leaves its text");
  check(!has_format(CF_BITMAP), "ClipPut drops every other format");

  put_ansi("abc", true);
  out = run_script("append", "r = ClipAppend(\"def\")\n");
  expect(out, "r\tINT\t1", "ClipAppend returns 1");
  check_eq(read_ansi(CF_TEXT), "abcdef", "ClipAppend joins ANSI text");
  check(!has_format(CF_BITMAP), "after ClipAppend the clipboard holds the text and nothing else");

  // The clipboard holds only UTF-16 here, so the appended ANSI "cd" must come back in UTF-16, read
  // through read_wide.
  put_wide(L"ab\u20ac");
  out = run_script("append_wide", "r = ClipAppend(\"cd\")\n");
  expect(out, "r\tINT\t1", "ClipAppend onto UTF-16 text returns 1");
  check(read_wide() == L"ab\u20accd", "ANSI text joins UTF-16 text as UTF-16");

  empty_clipboard();
  out = run_script("append_empty", "r = ClipAppend(\"first\")\n");
  expect(out, "r\tINT\t1", "ClipAppend onto an empty clipboard returns 1");
  check_eq(read_ansi(CF_TEXT), "first", "ClipAppend onto an empty clipboard puts its text");

  // The bitmap still being there afterwards is what shows that the refused append changed nothing.
  put_bitmap_only();
  out = run_script("append_bitmap", "ErrorMode(@OFF)\nr = ClipAppend(\"x\")\nr = LastError()\n");
  expect(out, "r\tINT\t1035", "ClipAppend onto a bitmap alone has no text to join");
  check(has_format(CF_BITMAP), "a refused ClipAppend leaves the clipboard as it was");
}

// While this program holds the clipboard open, the script's attempts (one a second, 30 in all)
// all fail and it gives up with 1034.
void busy_case() {
  // Held for a window of ours: a clipboard opened for no window is one that any other opener
  // for no window may share under Wine.
  HWND holder = CreateWindowExA(0, "STATIC", "clipboard holder", 0, 0, 0, 0, 0, nullptr, nullptr,
                                nullptr, nullptr);
  // check returns its verdict, so a failed open ends the case. The clipboard stays open for the
  // whole script run and is closed only after it, before the holder window is destroyed.
  if (!check(holder && OpenClipboard(holder), "this program opens the clipboard")) return;
  std::string out = run_script("busy", "ErrorMode(@OFF)\nr = ClipGet()\nr = LastError()\n");
  CloseClipboard();
  DestroyWindow(holder);
  expect(out, "r\tINT\t1034", "a clipboard held by another program cannot be opened");
}

// Keeps the path up to and including the last backslash or slash, e.g. "C:\\t\\clipboard_test.exe"
// gives "C:\\t\\". With no separator, npos + 1 wraps to 0 and the result is empty.
std::string folder_of_this_program() {
  char path[MAX_PATH * 2] = {};
  DWORD got = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string p(path, got);
  return p.substr(0, p.find_last_of("\\/") + 1);
}

}  // namespace

// The groups run in order, each setting the clipboard itself; summary gives exit status 0 only
// when no check failed, otherwise 1.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: clipboard_test TAV.EXE\n");
    return 2;
  }
  g_tav = argv[1];
  g_dir = folder_of_this_program();
  reading_cases();
  writing_cases();
  busy_case();
  return tav::test::summary();
}
