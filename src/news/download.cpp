#include "news/download.h"

#include <algorithm>

#include "base/text.h"
#include "door/exit.h"
#include "door/input.h"
#include "door/prompts.h"
#include "door/sysop_log.h"
#include "door/supervision.h"
#include "news/gazette_app.h"
#include "platform/file_system.h"
#include "platform/sender_folders.h"
#include "screen/clear.h"
#include "door/waits.h"
#include "screen/display.h"
#include "session/door.h"

namespace gazette {

namespace {

void ShowProtocolMenu(Door& door) {
  ClearScreen(door, 0);
  NewLines(door, 2);
  for (const TransferProtocol& p : kProtocolTable) {
    DisplayText(door, " (", 15);
    DisplayText(door, std::string(1, p.letter), 12);
    DisplayText(door, ")", 15);
    DisplayText(door, p.menuText, 14, 0, 0, 0, 0, 0, 1);
  }
  NewLines(door, 1);
  DisplayText(door, " Your Selection? ", 15);
}

// The protocol the caller picks; 'A' to abort.
char AskProtocol(Door& door) {
  for (;;) {
    ShowProtocolMenu(door);
    GetInput(door, 0, 0, 12, 0, 1, "", 0, 0, 0, 0, 1);
    const std::string answer = ToUpperAscii(door.rec.InputLine);
    if (answer.size() == 1) {
      for (const TransferProtocol& p : kProtocolTable) {
        if (p.letter == answer[0]) return p.letter;
      }
    }
    InvalidSelection(door);
    ClearScreen(door, 0);
  }
}

void Announce(Door& door, std::string_view text, int foreground) {
  DisplayText(door, text, foreground, 0, 0, 0, 0, 0, 1);
}

// The archive was not built or not sent: the caller hears so, no log line
// claims a download, and the menu follows once the caller could read it.
void TellNotSent(Door& door) {
  NewLines(door, 2);
  ClearScreen(door, 0);
  Announce(door, kNotSent, 12);
  WaitSeconds(door, kNotSentSeconds);
}

// The transfer adapter names the folder it sends from; it removes it itself
// on every way out that lets it run, and this removes one it was killed
// before removing (the program has ended with everything it started).
void RemoveNamedSenderFolder(std::string_view said) {
  constexpr std::string_view kNamed = "dsz: sending from ";
  for (std::size_t at = said.find(kNamed); at != std::string_view::npos; at = said.find(kNamed, at + 1)) {
    if (at != 0 && said[at - 1] != '\n') continue;
    const std::size_t start = at + kNamed.size();
    const std::size_t end = said.find('\n', start);
    RemoveSenderFolder(std::string(said.substr(start, end == std::string_view::npos ? end : end - start)));
  }
}

// Runs the archiver; false (told and noted) when it failed.
bool BuildArchive(Door& door) {
  ClearScreen(door, 0);
  NewLines(door, 2);
  Announce(door, "Zipping usatoday.zip - Please wait ...", 14);
  door.FlushOutput();
  const std::string archive(kArchiveCommand);
  const SupervisedRun packed = RunSupervised(door, archive, false);
  if (packed.result.Succeeded()) return true;
  LogProgramEnd(door, "archiver", archive, packed.result);
  ActOnVerdict(door, packed.verdict);
  TellNotSent(door);
  return false;
}

void ShowArchiveReady(Door& door) {
  ClearScreen(door, 0);
  NewLines(door, 2);
  Announce(door, kArchiveReady, 15);
  NewLines(door, 1);
  // The path as it is: a long folder name wraps rather than being cut.
  Announce(door, " " + door.os.files.InCurrentFolder("usatoday.zip"), 14);
  NewLines(door, 1);
  Announce(door, kNoTransferLocally, 11);
  NewLines(door, 1);
  PressEnter(door);
}

}  // namespace

std::string TransferPrefix(int comPort) { return "dsz port" + JoinedNumber(comPort) + " pB4096 "; }

namespace {

// `prefix` and the protocol's words; empty for Abort and unknown letters.
std::string CommandWithPrefix(const std::string& prefix, char letter) {
  for (const TransferProtocol& p : kProtocolTable) {
    if (p.letter == letter && !p.commandTail.empty()) return prefix + std::string(p.commandTail);
  }
  return {};
}

}  // namespace

std::string TransferCommand(int comPort, char letter) { return CommandWithPrefix(TransferPrefix(comPort), letter); }

std::string LoggedTransferCommand(std::string_view port, char letter) {
  return CommandWithPrefix("dsz port " + std::string(port) + " pB4096 ", letter);
}

namespace {

std::string Unquoted(std::string_view field) {
  std::string text(field);
  std::replace(text.begin(), text.end(), '"', '\'');
  return text;
}

}  // namespace

std::string DownloadLogLine(std::string_view userName, std::string_view date,
                            std::string_view hourMinute, std::string_view transferCommand) {
  std::string line = "\"";
  line.append(Unquoted(TrimBlanks(userName))).append(",").append(Unquoted(date)).append(",").append(Unquoted(hourMinute));
  line.append(",usatoday.zip,").append(Unquoted(transferCommand)).append("\"");
  return line;
}

void DownloadArchive(Door& door) {
  const bool local = door.rec.LocalMode != 0;
  // A local session has no receiver on any line: every protocol would fail.
  const char letter = local ? 'L' : AskProtocol(door);
  if (letter == 'A') return;

  if (!BuildArchive(door)) return;
  if (local) {
    ShowArchiveReady(door);
    return;
  }
  const std::string transfer = TransferCommand(door.rec.ComPort, letter);

  ClearScreen(door, 0);
  NewLines(door, 2);
  Announce(door, "Starting transfer of usatoday.zip", 12);
  door.FlushOutput();
  const SupervisedRun sent = RunSupervised(door, transfer, true);
  RemoveNamedSenderFolder(sent.result.diagnostics);
  if (!sent.result.Succeeded()) {
    LogProgramEnd(door, "transfer program", transfer, sent.result);
  }
  ActOnVerdict(door, sent.verdict);
  // What the caller's receiver sends after the sender has finished (lrzsz's
  // rz repeats its closing frame) is protocol traffic, not an answer to the
  // next menu.
  DiscardUntilQuiet(door);
  if (!sent.result.Succeeded()) {
    TellNotSent(door);
    return;
  }

  NewLines(door, 2);
  ClearScreen(door, 0);
  Announce(door, "Transfer completed. Please wait while I tidy up ...", 15);

  const LocalTime now = door.os.clock.Now();
  door.rec.ScratchText =
      DownloadLogLine(door.rec.UserName, now.DateText(), now.HourMinute(),
                      LoggedTransferCommand(DownloadLogPort(door), letter));
  try {
    door.os.files.AppendLine(kDownloadLog, door.rec.ScratchText);
  } catch (const FileError& failure) {
    // A full or write-protected disk loses this log line but not the call.
    LogFailure(door, Named("download log", kDownloadLog),
               failure.detail.empty() ? ErrorText(failure.code) : failure.detail);
  }
}

}  // namespace gazette
