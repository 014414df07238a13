// The door's view of time: the local time of day and date, and waiting.
// Nothing in the door asks the OS for the time except through this.
#pragma once

#include <cstdint>
#include <string>

namespace gazette {

struct LocalTime {
  int year = 1980;  // four digits
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int hour = 0;     // 0-23
  int minute = 0;   // 0-59
  int second = 0;   // 0-59
  int millisecond = 0;

  int MinuteOfDay() const { return hour * 60 + minute; }
  std::int32_t SecondOfDay() const { return hour * 3600 + minute * 60 + second; }
  std::string TimeText() const;     // "HH:MM:SS"
  std::string HourMinute() const;   // "HH:MM"
  std::string DateText() const;     // "MM-DD-YYYY"
  std::string ShortDate() const;    // "MM-DD-YY"
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
  // A pure delay. The real clock may return early when a hang-up signal
  // arrives, so that the door notices the lost caller at once.
  virtual void Sleep(std::int64_t milliseconds) = 0;
};

// Blocks until input may be waiting on the caller link or the local keyboard,
// a signal arrived, or `milliseconds` passed, whichever comes first. The input
// loop calls it after a turn that found nothing, so an idle door sleeps.
class Waiter {
 public:
  virtual ~Waiter() = default;
  virtual void WaitForInput(std::int64_t milliseconds) = 0;
};

}  // namespace gazette
