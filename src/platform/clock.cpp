/*
 * Formats the clock fields as fixed-width text, padding through TwoDigits.
 */
#include "platform/clock.h"

#include "base/text.h"

namespace gazette {

std::string LocalTime::TimeText() const {
  return TwoDigits(hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second);
}

std::string LocalTime::HourMinute() const { return TwoDigits(hour) + ":" + TwoDigits(minute); }

std::string LocalTime::DateText() const {
  return TwoDigits(month) + "-" + TwoDigits(day) + "-" + std::to_string(year);
}

// The remainder drops the century, so 1980 ends in 80 and 2005 in 05.
std::string LocalTime::ShortDate() const {
  return TwoDigits(month) + "-" + TwoDigits(day) + "-" + TwoDigits(year % 100);
}

}  // namespace gazette
