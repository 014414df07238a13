// Start-up: from the command tail and the configuration file to a session
// record that describes the caller, an open link and an armed carrier watch.
#include "door/startup.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "base/error_codes.h"
#include "base/text.h"
#include "door/caller_link.h"
#include "door/command_line.h"
#include "door/drop_file_report.h"
#include "door/exit.h"
#include "door/orderly_exit.h"
#include "door/supervision.h"
#include "door/sysop_keys.h"
#include "door/waits.h"
#include "platform/file_system.h"
#include "platform/program_exit.h"
#include "platform/sender_folders.h"
#include "screen/clear.h"
#include "screen/display.h"
#include "screen/local_write.h"
#include "screen/status_line.h"
#include "door/sysop_log.h"
#include "session/door.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_io.h"
#include "session/drop_file_support.h"

namespace gazette {

namespace {

constexpr int kStartPlace = 9907;
// A write-back lasts seconds (the hang-up watchdog allows it ten); a
// temporary file of its naming untouched for this long has no owner left.
constexpr long long kStaleTempFileSeconds = 60 * 60;

// The node's number as the drop file's path needs it, when the host gave one.
std::optional<std::string> NodeText(const Door& door) {
  if (!door.host.node) return std::nullopt;
  return std::to_string(*door.host.node);
}

// The numeric value of `text` in a 16-bit field, read as a drop file's
// field is; a value that does not fit is reported as an overflow at `place`.
std::int16_t Int16Value(Door& door, std::string_view text, int place) {
  std::int16_t value = 0;
  ReportingDropFileErrors(door, [&] { value = dropfile::Number16(text, place); });
  return value;
}

// The tokens a drop file's path may hold, each the name of the variable
// whose value replaces it; the node's two stand for the node the host gave
// on the command line, when it gave one.
struct PathToken {
  std::string_view token;
  std::string_view name;
  bool node;
};
constexpr PathToken kPathTokens[] = {{"%PCBDRIVE%", "PCBDRIVE", false},
                                     {"%PCBDIR%", "PCBDIR", false},
                                     {"%PCBNODE%", "PCBNODE", true},
                                     {"%WCNODEID%", "WCNODEID", true}};

// Replaces the first occurrence of `t.token` in `path`, written in either
// case (the host's own spelling may have it in small letters).
void ExpandToken(Door& door, std::string& path, const PathToken& t) {
  const std::size_t at = ToUpperAscii(path).find(t.token);
  if (at == std::string::npos) return;
  const std::optional<std::string> instead = t.node ? NodeText(door) : std::nullopt;
  const std::string value = instead ? *instead : door.os.environment.Get(t.name).value_or("");
  path.replace(at, t.token.size(), value);
}

void ReadCommandLine(Door& door) {
  SessionRecord& r = door.rec;
  r.CommandLine = ToUpperAscii(TrimLeadingBlanks(door.commandTail));
  const std::string& tail = r.CommandLine;
  if (Contains(tail, "/") || Contains(tail, "*")) {
    if (Contains(tail, "%IRQ%")) {
      r.ComIrq = Int16Value(door, door.os.environment.Get("IRQ").value_or(""), kStartPlace);
    } else if (const std::size_t slash = tail.find('/'); slash != std::string::npos) {
      r.ComIrq = Int16Value(door, tail.substr(slash + 1, 2), kStartPlace);
    } else {
      // A "*" alone was never given a meaning: no IRQ.
      r.ComIrq = 0;
    }
  }
  if (Contains(tail, "/FD")) r.UseFossil = 1;
}

void LocalSetUp(Door& door) {
  SessionRecord& r = door.rec;
  const LocalTime now = door.os.clock.Now();
  r.UserName = "SysOp";
  r.FirstName = "SysOp";
  r.BoardName = "Local";
  r.MinutesLeft = 999;
  r.TimesOn = 1;
  r.ComPort = 1;
  r.IsSysop = 1;
  r.LocalMode = 1;
  r.NodeNumber = 1;
  r.LocalDisplay = kYes;
  r.TimeOn = now.HourMinute();
  r.LogonMinute = static_cast<std::int16_t>(now.MinuteOfDay());
  r.LastDateOn = TwoDigits(now.month) + TwoDigits(now.day) + TwoDigits(now.year % 100);
  r.ConnectSpeed = "LOCAL";
  r.PortSpeed = "LOCAL";
  r.AnsiTerminal = kYes;
  r.GraphicsOn = kYes;
}

[[noreturn]] void NoConfigurationFile(Door& door) {
  LogFailure(door, "command line", "names no configuration file");
  SetCallEnding(door, "at once");
  ErrorScreen(door.screen, "No Configuration file has been specified!");
  WaitSeconds(door, 3);
  door.FlushOutput();
  EndProgram(0);
}

// The names a drop-file path may end in, for the sysop.
std::string KnownDropFileNames() {
  std::string names;
  const auto formats = DropFileFormats();
  for (std::size_t i = 0; i < formats.size(); ++i) {
    if (i > 0) names += i + 1 == formats.size() ? " or " : ", ";
    // The one name matched by its start carries the node's digit.
    names += formats[i]->contains ? std::string(formats[i]->name) + "x.DEF" : std::string(formats[i]->name);
  }
  return names;
}

[[noreturn]] void UnknownDropFile(Door& door) {
  const std::string from = door.host.dropFile
                               ? std::string("--drop-file")
                               : "line 1 of configuration file \"" + door.sysopLog.configAsWritten + "\"";
  LogFailure(door, DropFileSubject(door),
             "a name the door does not know (from " + from + "); the name must end in " + KnownDropFileNames());
  SetCallEnding(door, "at once");
  LocalWrite(door.screen,
             "\a\r\n"
             "Configuration error!  You must specify the path to one of the following:\r\n"
             "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,\r\n"
             "DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, GTUSER.BBS or TRIBBS.SYS\r\n");
  WaitSeconds(door, 3);
  door.config.reset();
  door.FlushOutput();
  EndProgram(0);
}

void ReadConfiguration(Door& door) {
  SessionRecord& r = door.rec;
  // The record keeps the paths in capitals; the files are looked for first
  // under the names exactly as the host wrote them.
  const std::string tail = TrimLeadingBlanks(door.commandTail);
  door.sysopLog.configAsWritten = tail.substr(0, tail.find(' '));
  door.os.files.NoteHostSpelling(door.sysopLog.configAsWritten);
  door.config = std::make_unique<TextFileReader>(door.os.files.OpenText(r.CommandLine));
  TextFileReader& file = *door.config;
  std::string asWritten = TrimBlanks(file.ReadLineOrFail());
  // A drop file named on the command line stands in for line 1, in the
  // host's own spelling too.
  if (door.host.dropFile) asWritten = TrimBlanks(*door.host.dropFile);
  std::string path = ToUpperAscii(asWritten);
  r.BoardName = TrimBlanks(file.ReadLineOrFail());
  r.SysopFirstName = TrimBlanks(file.ReadLineOrFail());
  r.SysopLastName = TrimBlanks(file.ReadLineOrFail());
  r.SysopName = r.SysopFirstName + " " + r.SysopLastName;
  for (const PathToken& t : kPathTokens) {
    ExpandToken(door, path, t);
    ExpandToken(door, asWritten, t);
  }
  r.DropFilePath = path;
  door.os.files.NoteHostSpelling(asWritten);
  door.sysopLog.dropFileAsWritten = asWritten;
}

// Configuration lines 5 and 6, which only a GTUSER.BBS host needs: the port
// and the node that its drop file does not name.
void ReadPortAndNodeLines(Door& door, int place) {
  SessionRecord& r = door.rec;
  if (auto line = door.config->ReadLine()) r.ComPort = Int16Value(door, TrimBlanks(*line), place);
  if (r.ComPort < 1) r.ComPort = 1;
  if (auto line = door.config->ReadLine()) r.NodeNumber = Int16Value(door, TrimBlanks(*line), place);
  if (r.NodeNumber < 1) r.NodeNumber = 1;
}

void ReadDropFile(Door& door) {
  const DropFileFormat* format = FormatForPath(door.rec.DropFilePath);
  if (format == nullptr) {
    AtPlace(door, kSessionPlace, [&] { UnknownDropFile(door); });
    return;
  }
  AtPlace(door, format->startPlace, [&] {
    if (format->portAndNodeFromConfig) ReadPortAndNodeLines(door, format->startPlace);
    ReportingDropFileErrors(door, [&] { ReadDropFile(door, *format); });
  });
  // What the reader took otherwise than the file says.
  for (const std::string& remark : door.host.remarks) LogFailure(door, DropFileSubject(door), remark);
}

// A local call is the sysop's own, at the console. Without one nobody can
// use the door, so it ends at once and says why instead of waiting for the
// keyboard timeout.
void RefuseHeadlessLocalCall(Door& door, bool localCommand) {
  if (door.rec.LocalMode != 1 || !door.os.console.IsHeadless()) return;
  if (localCommand) {
    LogFailure(door, "LOCAL",
               "asks for a session at the sysop's console, and there is no console "
               "(GAZETTE_CONSOLE or --console is none, or no terminal): nothing to do");
  }
  // A drop file that made the call local is said in CompleteSession.
  SetCallEnding(door, "at once");
  door.config.reset();
  EndProgram(0);
}

void CompleteSession(Door& door, bool localCommand) {
  SessionRecord& r = door.rec;
  if (r.FirstName.empty()) {
    const std::size_t blank = r.UserName.find(' ');
    if (blank != std::string::npos) r.FirstName = r.UserName.substr(0, blank);
  }
  // A link the host named itself carries the call whatever the drop file
  // says about the port; only the sysop's own LOCAL stays local.
  r.LocalMode = r.ConnectSpeed == "LOCAL" && (localCommand || !door.host.linkExplicit) ? 1 : 0;
  if (r.LocalMode == 1) {
    door.sysopLog.linkKind = "local";
    // A host that meant a caller gets nothing on the line: worth a line in
    // the log, unlike the sysop's own LOCAL session.
    if (!localCommand) {
      std::string cause = r.ComPort == 0 ? "names no serial port (COM0 or none): the call is local"
                                         : "makes the call local (a LOCAL speed)";
      cause += door.os.console.IsHeadless()
                   ? ", no caller link is set (GAZETTE_LINK or --link) and there is no console: "
                     "nobody could use the door, so it ends"
                   : ", the caller sees nothing";
      LogFailure(door, DropFileSubject(door), cause);
    }
  }
  RefuseHeadlessLocalCall(door, localCommand);
  if (door.host.consoleImplied && r.LocalMode != 1) {
    LogFailure(door, "console",
               std::string("a remote call on the terminal the door was started on, taken for the sysop's "
                           "without --console or GAZETTE_CONSOLE: ") +
                   (door.host.linkExplicit ? "the sysop's shell (F5) is not offered"
                                           : "with no caller link named (--link, GAZETTE_LINK) it may be the "
                                             "caller's, so no sysop key is offered"));
  }
  door.serial.SetCharset(door.host.charset);
  StatusLine(door);
  r.CursorRow = static_cast<std::int16_t>(std::clamp(door.screen.CursorRow(), 1, 23));
  r.CursorColumn = static_cast<std::int16_t>(std::clamp(door.screen.CursorColumn(), 1, 80));
  if (r.LocalMode == 1) return;
  OpenCallerLink(door, kSessionPlace);
  door.serialOpenedAtStart = true;
  door.serial.SetCarrierLossHandler([&door] { HandleCarrierLoss(door); });
  door.serial.SetCarrierLossNotification(true);
}

}  // namespace

void StartDoor(Door& door) {
  door.localKeys = DispatchSysopKey;
  SessionRecord& r = door.rec;
  bool local = false;
  AtPlace(door, kStartPlace, [&] {
    int major = 0;
    int minor = 0;
    DosVersion(major, minor);
    if (major < 3) {
      LocalWrite(door.screen, "\a");
      door.screen.ClearWindow();
      LocalWrite(door.screen, "\r\nThis program requires the use of DOS 3.x and above!!\r\n\a");
      WaitSeconds(door, 3);
      ExitDoor(door, "N");
    }
    const LocalTime now = door.os.clock.Now();
    r.TimeAdjust = 0;
    r.LineEnd = "\r\n";
    r.EscText = "\x1b";
    r.SpaceText = " ";
    r.BackspaceText = "\b";
    r.DoorStartMinute = static_cast<std::int16_t>(now.MinuteOfDay());
    r.LastKeyTime = SecondsOfDay(door);
    r.CursorRow = 1;
    r.CursorColumn = 1;

    ReadCommandLine(door);
    local = TailAsksForLocal(r.CommandLine);
    const std::size_t blank = r.CommandLine.find(' ');
    if (blank != std::string::npos) r.CommandLine.resize(blank + 1);
    if (!local) {
      r.CommandLine = TrimBlanks(r.CommandLine);
      if (r.CommandLine.empty()) NoConfigurationFile(door);
    }
  });
  if (local) {
    AtPlace(door, kSessionPlace, [&] { LocalSetUp(door); });
  } else {
    AtPlace(door, kConfigPlace, [&] { ReadConfiguration(door); });
    ReadDropFile(door);
    // A write-back killed in an earlier call (SIGKILL, power) left its
    // temporary file beside the drop file; none that old can still be in use.
    door.os.files.RemoveStaleTempFiles(r.DropFilePath, kStaleTempFileSeconds);
  }
  if (door.host.node) r.NodeNumber = static_cast<std::int16_t>(*door.host.node);
  // A transfer adapter killed outright in an earlier call left its folder
  // (and a link to an old archive) in the door's folder.
  RemoveStaleSenderFolders(".", kStaleTempFileSeconds);
  AtPlace(door, kSessionPlace, [&] { CompleteSession(door, local); });
}

}  // namespace gazette
