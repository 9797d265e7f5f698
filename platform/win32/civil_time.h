// The calendar time of the platform interface and the system's SYSTEMTIME, both ways.
#pragma once

#include <windows.h>

#include "platform/clock.h"

namespace tav::platform {

// Copies each field across, the weekday included.
inline CivilTime civil_of(const SYSTEMTIME& s) {
  CivilTime t;
  t.year = s.wYear;
  t.month = s.wMonth;
  t.day = s.wDay;
  t.hour = s.wHour;
  t.minute = s.wMinute;
  t.second = s.wSecond;
  t.millisecond = s.wMilliseconds;
  t.weekday = s.wDayOfWeek;
  return t;
}

// The weekday is left 0 by the zero initialisation, and each field is narrowed to WORD by a cast,
// so a value above 65535 wraps rather than failing here.
inline SYSTEMTIME system_time_of(const CivilTime& t) {
  SYSTEMTIME s = {};
  s.wYear = static_cast<WORD>(t.year);
  s.wMonth = static_cast<WORD>(t.month);
  s.wDay = static_cast<WORD>(t.day);
  s.wHour = static_cast<WORD>(t.hour);
  s.wMinute = static_cast<WORD>(t.minute);
  s.wSecond = static_cast<WORD>(t.second);
  s.wMilliseconds = static_cast<WORD>(t.millisecond);
  return s;
}

}  // namespace tav::platform
