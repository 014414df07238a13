// Program entry: reads the program's options, builds the real platform from
// them and the environment (--link or GAZETTE_LINK for the caller's line,
// --console or GAZETTE_CONSOLE for the sysop's screen, --charset or
// GAZETTE_CHARSET for the caller's character set) and the sysop's log
// (--log=PATH, else gazette.log in the door's folder), hands the door to the
// news application and ends with the code it ends with. Every way out passes
// through here, so the destructors put the terminals back and release the
// link in every case, and the call's line goes into the log.
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "door/command_line.h"
#include "door/exit.h"
#include "door/sysop_log.h"
#include "news/gazette.h"
#include "platform/child_environment.h"
#include "platform/console_setup.h"
#include "platform/hand_over_link.h"
#include "platform/link_setting.h"
#include "platform/log_file.h"
#include "platform/posix_clock.h"
#include "platform/posix_environment.h"
#include "platform/posix_file_system.h"
#include "platform/posix_process.h"
#include "platform/posix_waiter.h"
#include "platform/program_exit.h"
#include "platform/signals.h"
#include "platform/console.h"
#include "platform/terminal_identity.h"
#include "session/door.h"

namespace {

using namespace gazette;

constexpr const char* kDefaultLog = "gazette.log";

// When the caller's link is standard output and error goes to the same
// place, a line there would land on the caller's screen, so it is left out.
bool ErrorGoesToCaller(const PosixLink& link) {
  struct stat st {};
  return !IdentifyOpenFile(STDERR_FILENO, st) || link.Uses(st);
}

// Standard error is the terminal the sysop's console is drawn on: a line
// written there would scribble over the console while it is up, and over the
// last screen it leaves there after, so the lines stay in the file.
bool ErrorIsTheConsole(SysopTerminal* terminal) {
  if (terminal == nullptr) return false;
  struct stat err {}, tty {};
  return IdentifyOpenFile(STDERR_FILENO, err) && IdentifyOpenFile(terminal->TerminalFd(), tty) &&
         S_ISCHR(err.st_mode) && SameTerminalOrFile(err, tty);
}

LogFile::Echo EchoFor(const PosixLink& link, SysopTerminal* terminal) {
  if (ErrorGoesToCaller(link) || ErrorIsTheConsole(terminal)) return LogFile::Echo::kNever;
  return LogFile::Echo::kNow;
}

// A command line the door cannot follow ends before anything is opened; the
// sysop's log keeps it too (standard error has it already).
int Refuse(const std::string& problem, const std::string& log_path) {
  std::fprintf(stderr, "gazette: %s\nTry 'gazette --help' for the options.\n", problem.c_str());
  PosixClock clock;
  AppendLogLine(log_path, FailureRecord(clock.Now(), 0, "command line", problem + ": refused"));
  return kCommandLineExitCode;
}

// An option wins over the environment variable of the same meaning.
std::optional<std::string> Setting(const std::optional<std::string>& option, Environment& environment,
                                   std::string_view name) {
  return option ? option : environment.Get(name);
}

int Run(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  const std::string log_path = line.log.value_or(kDefaultLog);
  if (!line.problem.empty()) return Refuse(line.problem, log_path);
  if (line.help) {
    std::fputs(UsageText().c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (line.version) {
    std::printf("gazette %s\n", GAZETTE_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (line.tail.empty()) {
    // Neither a configuration file nor LOCAL: a host or a sysop trying the
    // program by hand, who needs the command line, not an error screen.
    std::fputs(UsageLines().c_str(), stderr);
    PosixClock clock;
    AppendLogLine(log_path, FailureRecord(clock.Now(), 0, "command line",
                                          "names neither a configuration file nor LOCAL: refused"));
    return kCommandLineExitCode;
  }

  PosixEnvironment environment;
  const std::optional<std::string> linkSetting = Setting(line.link, environment, "GAZETTE_LINK");
  const LinkChoice choice = ParseLinkSetting(linkSetting, line.link ? "--link" : "GAZETTE_LINK");
  if (line.link && choice.kind == LinkChoice::Kind::kInvalid) return Refuse(choice.problem, log_path);
  std::optional<CallerCharset> charset = CallerCharset::kCp437;
  std::string charsetSetting;
  if (const auto setting = Setting(line.charset, environment, "GAZETTE_CHARSET"); setting && !setting->empty()) {
    charset = ParseCharset(*setting);
    if (!charset) {
      charsetSetting = *setting;
      charset = CallerCharset::kCp437;
    }
  }

  // The drop file may still hand over a connection of its own (DOOR32.SYS).
  const auto link = std::make_unique<HandOverLink>(MakeLink(choice));
  // Outlives the console, so that lines held while the console was up are
  // shown once it is put back.
  LogFile log(log_path, LogFile::Echo::kNever);
  int code = 0;
  {
    // Only the character set, and only for a console: numbers in texts are
    // read the DOS way whatever the host's locale, and ncursesw needs the
    // character set to draw glyphs.
    ConsoleChoice console = MakeConsole(Setting(line.console, environment, "GAZETTE_CONSOLE"), *link,
                                        choice.kind == LinkChoice::Kind::kStdio,
                                        [] { std::setlocale(LC_CTYPE, ""); });
    if (line.console && console.problem.rfind("GAZETTE_CONSOLE=", 0) == 0) {
      console.problem.replace(0, std::string("GAZETTE_CONSOLE").size(), "--console");
    }
    log.SetEcho(EchoFor(*link, console.terminal));
    log.SetSilencer([&link] { return ErrorGoesToCaller(*link); });

    PosixClock clock;
    PosixWaiter waiter(*link, *console.console);
    PosixProcessRunner processes(*link, *console.console, console.terminal);
    // The one record of the files this call reads and writes back.
    PosixFileSystem files;
    Door door(Platform{clock, waiter, *link, *console.console, processes, environment, files});
    door.commandTail = JoinTail(line.tail);
    door.host.dropFile = line.dropFile;
    door.host.node = line.node;
    door.host.linkExplicit = linkSetting && !linkSetting->empty();
    door.host.consoleImplied = console.implied;
    door.host.charset = *charset;
    door.sysopLog.sink = &log;
    door.sysopLog.linkKind = LinkKindName(choice.kind);
    door.sysopLog.linkName = linkSetting.value_or("");
    if (!charsetSetting.empty()) {
      LogFailure(door, "GAZETTE_CHARSET=" + charsetSetting, "not cp437, utf8 or auto; cp437 is used");
    }
    if (const ProgramFolder& programs = DoorProgramFolder(); !programs.refused.empty()) {
      LogFailure(door, Named("program folder", programs.refused), "refused: " + programs.why +
                     (AdapterFolder().empty() ? "; the adapters and the console library are not used"
                                              : "; those installed in \"" + AdapterFolder() + "\" are used"));
    }

    try {
      // A console the sysop named and cannot have: a call nobody watches
      // where the sysop meant to would hide the fault until somebody looks.
      if (!console.problem.empty()) {
        LogFailure(door, "console", console.problem + (console.unusable ? ": the call ends" : ""));
        if (console.unusable) {
          SetCallEnding(door, "at once");
          EndProgram(kCannotStartExitCode);
        }
      }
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
    // A way out that did not pass through the door's own exit.
    LeaveCallerOnAFreshLine(door);
    LogCallEnd(door);
  }
  log.ReleaseHeld();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  InstallSignalHandlers();
  return Run(argc, argv);
}
