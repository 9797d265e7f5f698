// A second program on the clipboard, for the binary clipboard scenario: `put FORMAT TEXT` leaves
// TEXT there (as UTF-16 for format 13), `get FORMAT` prints what is there in that format.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool open_with_retries() {
  for (int i = 0; i < 50; ++i) {
    if (OpenClipboard(nullptr)) return true;
    Sleep(100);
  }
  return false;
}

int put(unsigned format, const char* text) {
  std::string bytes(text);
  if (format == CF_UNICODETEXT) {
    std::string wide;
    for (char c : bytes) {
      wide += c;
      wide += '\0';
    }
    bytes = wide;
  }
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size() + 2);
  if (!block) return 3;
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  if (!open_with_retries()) return 4;
  EmptyClipboard();
  bool ok = SetClipboardData(format, block) != nullptr;
  CloseClipboard();
  return ok ? 0 : 5;
}

int get(unsigned format) {
  if (!open_with_retries()) return 4;
  HANDLE h = GetClipboardData(format);
  if (!h) {
    CloseClipboard();
    std::printf("(none)\n");
    return 6;
  }
  const char* p = static_cast<const char*>(GlobalLock(h));
  std::printf("%s\n", p ? p : "(unreadable)");
  GlobalUnlock(h);
  CloseClipboard();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "put") == 0) return put(std::atoi(argv[2]), argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "get") == 0) return get(std::atoi(argv[2]));
  std::fprintf(stderr, "usage: clip_block_peer put FORMAT TEXT | get FORMAT\n");
  return 2;
}
