// Program entry: builds the real platform from the environment (GAZETTE_LINK
// for the caller's line, GAZETTE_CONSOLE for the sysop's screen) and the
// sysop's log (--log=PATH, else gazette.log in the door's folder), hands the
// door to the news application and ends with the code it ends with. Every
// way out passes through here, so the destructors put the terminals back and
// release the link in every case, and the call's line goes into the log.
#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "door/sysop_log.h"
#include "news/gazette.h"
#include "platform/console_setup.h"
#include "platform/link_setting.h"
#include "platform/log_file.h"
#include "platform/posix_clock.h"
#include "platform/posix_environment.h"
#include "platform/posix_process.h"
#include "platform/posix_waiter.h"
#include "platform/program_exit.h"
#include "platform/signals.h"
#include "platform/terminal_console.h"
#include "session/door.h"

namespace {

using namespace gazette;

constexpr const char* kDefaultLog = "gazette.log";

// When the caller's link is standard output and error goes to the same
// place, a line there would land on the caller's screen, so it is left out.
bool ErrorGoesToCaller(const PosixLink& link) {
  struct stat st {};
  return fstat(STDERR_FILENO, &st) != 0 || link.Uses(st);
}

// Standard error is the terminal the sysop's console is drawn on: a line
// written there now would scribble over the console, so it waits.
bool ErrorIsTheConsole(TerminalConsole* terminal) {
  if (terminal == nullptr) return false;
  struct stat err {}, tty {};
  return fstat(STDERR_FILENO, &err) == 0 && fstat(terminal->TerminalFd(), &tty) == 0 &&
         S_ISCHR(err.st_mode) && err.st_rdev == tty.st_rdev;
}

LogFile::Echo EchoFor(const PosixLink& link, TerminalConsole* terminal) {
  if (ErrorGoesToCaller(link)) return LogFile::Echo::kNever;
  return ErrorIsTheConsole(terminal) ? LogFile::Echo::kLater : LogFile::Echo::kNow;
}

// The caller's link as the call record names it.
std::string LinkKind(LinkChoice::Kind kind) {
  switch (kind) {
    case LinkChoice::Kind::kSerialPorts: return "serial";
    case LinkChoice::Kind::kStdio: return "stdio";
    case LinkChoice::Kind::kDescriptor: return "descriptor";
    case LinkChoice::Kind::kTelnet: return "telnet";
    case LinkChoice::Kind::kDevice: return "device";
    case LinkChoice::Kind::kInvalid: return "none";
  }
  return "none";
}

// The sysop's log's path: --log=PATH or --log PATH in front of the door's
// own arguments, which are returned without it.
std::vector<std::string> TakeLogOption(int argc, char** argv, std::string& path) {
  std::vector<std::string> rest(argv + 1, argv + argc);
  path = kDefaultLog;
  if (!rest.empty() && rest[0].rfind("--log=", 0) == 0) {
    path = rest[0].substr(6);
    rest.erase(rest.begin());
  } else if (rest.size() >= 2 && rest[0] == "--log") {
    path = rest[1];
    rest.erase(rest.begin(), rest.begin() + 2);
  }
  return rest;
}

std::string CommandTail(const std::vector<std::string>& arguments) {
  std::string tail;
  for (const std::string& argument : arguments) {
    if (!tail.empty()) tail += ' ';
    tail += argument;
  }
  return tail;
}

int Run(int argc, char** argv) {
  std::string log_path;
  const std::vector<std::string> arguments = TakeLogOption(argc, argv, log_path);
  PosixEnvironment environment;
  const std::optional<std::string> link_setting = environment.Get("GAZETTE_LINK");
  const LinkChoice choice = ParseLinkSetting(link_setting);
  const auto link = MakeLink(choice);
  // Outlives the console, so that lines held while the console was up are
  // shown once it is put back.
  LogFile log(log_path, LogFile::Echo::kNever);
  int code = 0;
  {
    ConsoleChoice console =
        MakeConsole(environment.Get("GAZETTE_CONSOLE"), *link, choice.kind == LinkChoice::Kind::kStdio);
    log.SetEcho(EchoFor(*link, console.terminal));

    PosixClock clock;
    PosixWaiter waiter(*link, *console.console);
    PosixProcessRunner processes(*link, *console.console, console.terminal);
    Door door(Platform{clock, waiter, *link, *console.console, processes, environment});
    door.commandTail = CommandTail(arguments);
    door.sysopLog.sink = &log;
    door.sysopLog.linkKind = LinkKind(choice.kind);
    door.sysopLog.linkName = link_setting.value_or("");
    if (!console.problem.empty()) LogFailure(door, "console", console.problem);

    try {
      RunGazette(door);
    } catch (const ProgramExit& exit) {
      code = exit.code;
    } catch (const std::exception& failure) {
      // Not a way out the door knows; the terminals are still put back and
      // the host still gets the door's exit code.
      LogFailure(door, "the door", std::string("stopped by an unexpected failure: ") + failure.what());
      SetCallEnding(door, "by an unexpected failure");
    } catch (...) {
      LogFailure(door, "the door", "stopped by an unexpected failure");
      SetCallEnding(door, "by an unexpected failure");
    }
    LogCallEnd(door);
  }
  log.ReleaseHeld();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // Only the character set: numbers in texts are read the DOS way whatever
  // the host's locale, and ncursesw needs the character set to draw glyphs.
  std::setlocale(LC_CTYPE, "");
  InstallSignalHandlers();
  return Run(argc, argv);
}
