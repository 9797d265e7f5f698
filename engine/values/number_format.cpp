// Numbers as text: the float format behind every FLOAT shown to a script, and integers in bases.
#include "engine/values/number_format.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace tav {
namespace {

constexpr int kDecimalsAuto = -1;
constexpr int kDecimalsGeneral = -2;   // "%g"
constexpr int kDecimalsExponent = -3;  // "%e"
constexpr int kAutoPrecision = 8;
// Beyond this magnitude fixed notation would print unreadably long digit strings.
constexpr double kFixedLimit = 999999999.0;
// Under the automatic setting smaller magnitudes would print as 0.0000xyz; exponent form keeps
// their digits visible.
constexpr double kAutoSmallLimit = 0.0001;
constexpr double kPlainIntegerLimit = 2147483647.0;
constexpr int kCDefaultPrecision = 6;  // what "%g" and "%e" use without a precision
constexpr char kBaseDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The digits that the C library's "%.*e", "%.*f" and "%.*g" print, through to_chars so that the
// process locale (a host may have set a ',' decimal point) and the runtime's exponent width
// (some Windows runtimes print three exponent digits) cannot change what a script sees.
// `alternate` is the '#' flag: a '.' even when no fraction digit follows.
std::string c_format(double value, std::chars_format format, int precision, bool alternate) {
  // Fixed notation is only asked for below kFixedLimit, so 64 bytes besides the fraction hold
  // the sign, integer digits, point and any exponent.
  std::string s(static_cast<std::size_t>(precision) + 64, '\0');
  for (;;) {
    auto [end, ec] = std::to_chars(s.data(), s.data() + s.size(), value, format, precision);
    if (ec == std::errc()) {
      s.resize(static_cast<std::size_t>(end - s.data()));
      break;
    }
    s.resize(s.size() * 2);
  }
  if (alternate && s.find('.') == std::string::npos) {
    std::size_t e = s.find_first_of("eE");
    s.insert(e == std::string::npos ? s.size() : e, 1, '.');
  }
  return s;
}

// Pads the digits between '.' and the exponent (or the end) with '0' up to `min_digits`.
void pad_fraction(std::string& s, int min_digits) {
  std::size_t dot = s.find('.');
  if (dot == std::string::npos) return;
  std::size_t end = s.find_first_of("eE", dot);
  if (end == std::string::npos) end = s.size();
  std::size_t have = end - dot - 1;
  if (have < static_cast<std::size_t>(min_digits)) {
    s.insert(end, static_cast<std::size_t>(min_digits) - have, '0');
  }
}

}  // namespace

bool format_float(double value, int decimals, std::string& out) {
  if (std::isnan(value)) return false;
  // The C library would print "inf", and the fraction rules below would turn that into
  // "inf.0"; an infinity has no digits to pad, so it is shown as the bare word.
  if (std::isinf(value)) {
    out = value < 0 ? "-inf" : "inf";
    return true;
  }
  if (decimals == kDecimalsAuto && value == 0.0) {
    out = "0.0";
    return true;
  }
  double magnitude = std::fabs(value);
  if (decimals == 0 && magnitude <= kPlainIntegerLimit) {
    // std::round rounds half away from zero; the bound keeps the conversion defined.
    out = std::to_string(static_cast<long long>(std::round(value)));
    return true;
  }
  if (decimals == kDecimalsGeneral || decimals == kDecimalsExponent) {
    out = c_format(
        value,
        decimals == kDecimalsGeneral ? std::chars_format::general : std::chars_format::scientific,
        kCDefaultPrecision, false);
    if (!out.empty() && out[0] == '.') out.insert(0, 1, '0');
    return true;
  }

  int precision = decimals >= 0 ? decimals : kAutoPrecision;
  bool exponent_form =
      magnitude > kFixedLimit || (decimals == kDecimalsAuto && magnitude < kAutoSmallLimit);
  out = c_format(value, exponent_form ? std::chars_format::scientific : std::chars_format::fixed,
                 precision, true);
  // The '#' flag already guarantees a '.' in every finite number; this keeps the rule that a
  // FLOAT always shows one even if that ever changes.
  if (out.find('.') == std::string::npos) {
    std::size_t e = out.find_first_of("eE");
    out.insert(e == std::string::npos ? out.size() : e, ".0");
  }
  if (decimals < 0 && !exponent_form) {
    // Fixed text ends in its fraction and always holds a '.', so the strip stops there.
    out.erase(out.find_last_not_of('0') + 1);
  }
  pad_fraction(out, decimals >= 0 ? precision : 1);
  return true;
}

std::string integer_to_base(std::int32_t value, int base) {
  if (base < 2 || base > 36) return {};
  // The smallest integer has the fixed text "-2147483648" in every base, the one text scripts
  // get for it.
  if (value == INT32_MIN) return "-2147483648";
  // The magnitude in unsigned arithmetic: negating in signed 32 bits is where overflow would be.
  std::uint32_t magnitude =
      value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  char buffer[33];  // 32 binary digits and a sign
  char* p = buffer + sizeof buffer;
  do {
    *--p = kBaseDigits[magnitude % static_cast<std::uint32_t>(base)];
    magnitude /= static_cast<std::uint32_t>(base);
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  return std::string(p, buffer + sizeof buffer);
}

}  // namespace tav
