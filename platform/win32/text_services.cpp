// Case mapping, character classes and lead bytes through the system's own tables.
#include "platform/text_services.h"

#include <windows.h>

#include <climits>

namespace tav::platform {
namespace {

// The calls take a DWORD or int length; longer texts go through in pieces. A piece never ends
// between a lead byte and its trail byte, so double-byte characters map whole.
constexpr std::size_t kPiece = INT_MAX / 2;

std::size_t ansi_piece(const char* text, std::size_t n) {
  if (n <= kPiece) return n;
  std::size_t i = 0;
  while (i < kPiece) i += IsDBCSLeadByte(static_cast<BYTE>(text[i])) ? 2 : 1;
  return i < n ? i : n;
}

template <class Call>
void in_pieces(char* text, std::size_t n, Call call) {
  while (n) {
    std::size_t k = ansi_piece(text, n);
    call(text, static_cast<DWORD>(k));
    text += k;
    n -= k;
  }
}

template <class Call>
void in_pieces(char16_t* text, std::size_t n, Call call) {
  while (n) {
    std::size_t k = n < kPiece ? n : kPiece;
    call(reinterpret_cast<LPWSTR>(text), static_cast<DWORD>(k));
    text += k;
    n -= k;
  }
}

}  // namespace

void upper_case(char* text, std::size_t n) {
  in_pieces(text, n, CharUpperBuffA);
}
void lower_case(char* text, std::size_t n) {
  in_pieces(text, n, CharLowerBuffA);
}
void upper_case(char16_t* text, std::size_t n) {
  in_pieces(text, n, CharUpperBuffW);
}
void lower_case(char16_t* text, std::size_t n) {
  in_pieces(text, n, CharLowerBuffW);
}

bool char_classes(std::u16string_view text, std::uint16_t* types) {
  while (!text.empty()) {
    std::size_t k = text.size() < kPiece ? text.size() : kPiece;
    if (!GetStringTypeW(CT_CTYPE1, reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(k),
                        reinterpret_cast<LPWORD>(types)))
      return false;
    text.remove_prefix(k);
    types += k;
  }
  return true;
}

bool ansi_has_lead_bytes() {
  // The system code page does not change while a process runs.
  static const bool has = [] {
    CPINFO info;
    return GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 1;
  }();
  return has;
}

bool is_lead_byte(unsigned char b) {
  return IsDBCSLeadByte(b) != 0;
}

}  // namespace tav::platform
