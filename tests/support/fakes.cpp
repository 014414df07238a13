#include "support/fakes.h"

#include "platform/program_exit.h"

namespace gazette::testing {

DoorHarness::DoorHarness()
    : door(Platform{clock, waiter, link, console, processes, environment}) {}

std::optional<int> DoorHarness::RunToExit(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  return std::nullopt;
}

void DoorHarness::MakeRemoteAnsiCaller() {
  SessionRecord& r = door.rec;
  r.LineEnd = "\r\n";
  r.EscText = "\x1b";
  r.SpaceText = " ";
  r.BackspaceText = "\b";
  r.ConnectSpeed = "2400";
  r.PortSpeed = "2400";
  r.ComPort = 1;
  r.LocalMode = 0;
  r.LocalDisplay = kYes;
  r.AnsiTerminal = kYes;
  r.GraphicsOn = kYes;
  r.CursorRow = 1;
  r.CursorColumn = 1;
  r.MinutesLeft = 60;
  r.MinutesRemaining = 60;
  // The call starts now: without this the status line would count every
  // minute since midnight against the caller's hour.
  const LocalTime now = clock.Now();
  r.DoorStartMinute = static_cast<std::int16_t>(now.MinuteOfDay());
  r.LogonMinute = r.DoorStartMinute;
  r.TimeOn = now.HourMinute();
  r.LastKeyTime = now.SecondOfDay();
  r.NodeNumber = 1;
  std::int16_t irq = 0;
  door.serial.SerialOpen(1, irq, 0, 0, 0, 3, 0);
}

}  // namespace gazette::testing
