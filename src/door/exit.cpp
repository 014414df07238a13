// The two ways out of the door: the orderly exit with farewell and
// write-back, and the error report that logs a failure and stops at once.
#include "door/exit.h"

#include <string>

#include "door/door.h"
#include "platform/program_exit.h"
#include "screen/console_helpers.h"
#include "screen/display.h"
#include "session/drop_files.h"
#include "session/text.h"

namespace gazette {

namespace {

constexpr int kExitPlace = 9905;

struct ErrorEntry {
  int code;
  const char* text;
};

constexpr ErrorEntry kErrorTexts[] = {
    {1, "NEXT without FOR"},       {2, "Syntax Error"},
    {3, "RETURN without GOSUB"},   {4, "Out of DATA"},
    {5, "Illegal Function Call"},  {6, "Overflow"},
    {7, "Out of Memory"},          {9, "Subscript out of range"},
    {10, "Duplicate Definition"},  {11, "Division by Zero"},
    {13, "Type Mismatch"},         {14, "Out of String Space"},
    {24, "Device Timeout"},        {26, "FOR without NEXT"},
    {29, "WHILE without WEND"},    {30, "WEND without WHILE"},
    {50, "FIELD overflow"},        {52, "Bad File Number"},
    {53, "File not found"},        {54, "Bad File Mode"},
    {55, "File already OPEN"},     {57, "Device I/O Error"},
    {58, "File Already Exists"},   {61, "Disk Full"},
    {62, "Input Past End"},        {63, "Bad record number"},
    {64, "Bad file name"},         {68, "Device unavailable"},
    {70, "Permission denied"},     {75, "Path/File access error"},
    {76, "Path not found"},
};

// Failures at these places happen before the serial link is opened, so the
// report must not try to talk to a caller.
bool BeforeSerialOpen(int place) {
  switch (place) {
    case 10: case 20: case 30: case 40: case 50: case 60: case 70:
      return true;
    default:
      return false;
  }
}

// (80 - length) / 2, a half going to the even neighbour, as the door's
// integer conversion rounds.
int HandCentreIndent(std::string_view measured) {
  const int length = static_cast<int>(LeftText(measured, 78).size());
  const int twice = 80 - length;
  int indent = twice / 2;
  if (twice % 2 != 0 && indent % 2 != 0) ++indent;
  return indent;
}

void Farewell(Door& door) {
  SessionRecord& r = door.rec;
  const bool ansi = r.AnsiTerminal == kYes;
  NewLines(door, 1);
  const std::string thanks = "Thank you for using ^" + r.ProgramName + "^";
  if (ansi) {
    DisplayText(door, thanks, 14, 0, 0, 0, 0, 0, 1, 1, 0, 1);
  } else {
    const int indent = HandCentreIndent("Thank YOU FOR USING " + r.ProgramName);
    DisplayText(door, std::string(indent, ' ') + thanks, 14, 0, 0, 0, 0, 0, 1, 0, 0, 1);
  }
  NewLines(door, 1);
  const std::string board = TrimBlanks(r.BoardName);
  const std::string wait = "Please wait while |" + board + "| reloads.";
  if (ansi) {
    DisplayText(door, wait, 11, 0, 0, 0, 0, 0, 0, 1, 0, 1);
  } else {
    const int indent = HandCentreIndent("PLEASE WAIT WHILE " + board + " RELOADS.");
    DisplayText(door, std::string(indent, ' ') + wait, 11, 0, 0, 0, 0, 0, 0, 0, 0, 1);
  }
  DisplayText(door, " ", 15, 0, 0, 0, 0, 0, 1, 0, 0, 0);
}

void CloseOpenFiles(Door& door) { door.config.reset(); }

// Everything of the orderly exit but the end itself.
void ExitSteps(Door& door, std::string_view mode) {
  CloseOpenFiles(door);
  // The whole command tail is tested: CommandLine keeps only the first word,
  // and a "LOCAL" after it must still mean that there is no drop file.
  if (ToUpperAscii(door.commandTail).find("LOCAL") != std::string::npos) {
    LocalWrite(door, "\r\nReturning you to DOS\r\n");
  } else {
    if (ToUpperAscii(mode) == "Y") {
      Farewell(door);
      // Out before the write-back, so that a caller already gone is found
      // here and the call ends through the carrier-loss path, as it would
      // at any other write.
      door.serial.SerialFlushOutput();
    }
    if (!WriteDropFile(door)) {
      ErrorScreen(door, "Error writing System File!!");
      WaitSeconds(door, 4);
    }
  }
  if (door.serial.IsOpen()) door.serial.SerialClose();
  CloseOpenFiles(door);
}

}  // namespace

void LocalWrite(Door& door, std::string_view text, int attribute) {
  if (attribute >= 0 && attribute <= 255) door.screen.SetAttribute(static_cast<std::uint8_t>(attribute));
  door.screen.Write(text);
}

void LocalWriteAt(Door& door, int row, int column, int attribute, std::string_view text) {
  door.screen.SetCursor(row, column);
  LocalWrite(door, text, attribute);
}

void ErrorScreen(Door& door, std::string_view message) {
  door.screen.SetAttribute(0x07);
  door.screen.ClearWindow();
  door.screen.Write("\a");
  BigBanner(door.screen, "ERROR!", "#", 8, 20, 0xCF);
  if (!message.empty()) LocalWriteAt(door, 20, 20, 0x0F, message);
}

const char* ErrorText(int code) {
  for (const ErrorEntry& entry : kErrorTexts) {
    if (entry.code == code) return entry.text;
  }
  return "Undefined error";
}

std::string ErrorLogLine(int code, int place, std::string_view date, std::string_view time) {
  return "Wicket: ERROR # " + PrintedNumber(code) + " in Line" + PrintedNumber(place) + " ON " +
         std::string(date) + " AT " + std::string(time);
}

void ExitDoor(Door& door, std::string_view mode) {
  AtPlace(door, kExitPlace, [&] { ExitSteps(door, mode); });
  door.PresentConsole();
  EndProgram(0);
}

void ReportError(Door& door, int code, int place) {
  SessionRecord& r = door.rec;
  if (BeforeSerialOpen(place)) {
    r.LocalMode = 1;
    r.LocalDisplay = kYes;
  }
  const std::string text = ErrorText(code);
  ErrorScreen(door, "");
  LocalWriteAt(door, 20, 20, 0x8C, text);
  LocalWrite(door, "  Aborting.......\r\n", 0x0F);
  WaitSecondsOrKey(door, 2);
  const LocalTime now = door.os.clock.Now();
  try {
    AppendLine("WICKET.ERR", ErrorLogLine(code, place, now.DateText(), now.TimeText()));
  } catch (const FileError&) {
    // A log that cannot be written is not reported a second time.
  }
  // The link may hold the line and hardware; it must not outlive the door.
  door.serial.SetCarrierLossNotification(false);
  if (door.serial.IsOpen()) door.serial.SerialClose();
  door.config.reset();
  door.PresentConsole();
  EndProgram(0);
}

}  // namespace gazette
