// Program entry: reads the program's options, builds the real platform from
// them and the environment (--link or GAZETTE_LINK for the caller's line,
// --console or GAZETTE_CONSOLE for the sysop's screen, --charset or
// GAZETTE_CHARSET for the caller's character set), hands the door to the news
// application and ends with the code it ends with. Every way out passes
// through here, so the destructors put the terminals back and release the
// link in every case.
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "door/command_line.h"
#include "news/gazette.h"
#include "platform/console_setup.h"
#include "platform/hand_over_link.h"
#include "platform/link_setting.h"
#include "platform/posix_clock.h"
#include "platform/posix_environment.h"
#include "platform/posix_process.h"
#include "platform/posix_waiter.h"
#include "platform/program_exit.h"
#include "platform/signals.h"
#include "platform/terminal_identity.h"
#include "session/door.h"

namespace {

using namespace gazette;

// The host's log is usually standard error; when the caller's link is
// standard output and error goes to the same place, a note there would land
// on the caller's screen, so it is left out.
bool ErrorGoesToCaller(const PosixLink& link) {
  struct stat st {};
  return !IdentifyOpenFile(STDERR_FILENO, st) || link.Uses(st);
}

// Notes for the host's log, written once the sysop's screen is put back.
// Whether they would reach the caller is asked at the end, of the link the
// call ran on: a drop file may have handed over a connection that is also
// standard error.
struct Notes {
  explicit Notes(const PosixLink& link) : link_(link) {}
  std::string text;
  void Add(const std::string& note) {
    if (!note.empty()) text += "gazette: " + note + "\n";
  }
  ~Notes() {
    if (!text.empty() && !ErrorGoesToCaller(link_)) std::fputs(text.c_str(), stderr);
  }

 private:
  const PosixLink& link_;
};

// A command line the door cannot follow ends before anything is opened.
int Refuse(const std::string& problem) {
  std::fprintf(stderr, "gazette: %s\nTry 'gazette --help' for the options.\n", problem.c_str());
  return 2;
}

// An option wins over the environment variable of the same meaning.
std::optional<std::string> Setting(const std::optional<std::string>& option, Environment& environment,
                                   std::string_view name) {
  return option ? option : environment.Get(name);
}

int Run(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!line.problem.empty()) return Refuse(line.problem);
  if (line.help) {
    std::fputs(UsageText().c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (line.version) {
    std::printf("gazette %s\n", GAZETTE_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  PosixEnvironment environment;
  const std::optional<std::string> linkSetting = Setting(line.link, environment, "GAZETTE_LINK");
  const LinkChoice choice = ParseLinkSetting(linkSetting, line.link ? "--link" : "GAZETTE_LINK");
  if (line.link && choice.kind == LinkChoice::Kind::kInvalid) return Refuse(choice.problem);
  std::optional<CallerCharset> charset = CallerCharset::kCp437;
  std::string charsetProblem;
  if (const auto setting = Setting(line.charset, environment, "GAZETTE_CHARSET"); setting && !setting->empty()) {
    charset = ParseCharset(*setting);
    if (!charset) {
      charsetProblem = "GAZETTE_CHARSET=" + *setting + ": not cp437, utf8 or auto; cp437 is used";
      charset = CallerCharset::kCp437;
    }
  }

  // The drop file may still hand over a connection of its own (DOOR32.SYS).
  const auto link = std::make_unique<HandOverLink>(MakeLink(choice));
  Notes notes(*link);  // destroyed after the console, before the link
  notes.Add(choice.problem);
  notes.Add(charsetProblem);

  // Only the character set, and only for a console: numbers in texts are
  // read the DOS way whatever the host's locale, and ncursesw needs the
  // character set to draw glyphs.
  ConsoleChoice console = MakeConsole(Setting(line.console, environment, "GAZETTE_CONSOLE"), *link,
                                      choice.kind == LinkChoice::Kind::kStdio,
                                      [] { std::setlocale(LC_CTYPE, ""); });
  if (line.console && console.problem.rfind("GAZETTE_CONSOLE=", 0) == 0) {
    console.problem.replace(0, std::string("GAZETTE_CONSOLE").size(), "--console");
  }
  notes.Add(console.problem);

  PosixClock clock;
  PosixWaiter waiter(*link, *console.console);
  PosixProcessRunner processes(*link, *console.console, console.terminal,
                               [&notes](const std::string& note) { notes.Add(note); });
  Door door(Platform{clock, waiter, *link, *console.console, processes, environment});
  door.commandTail = JoinTail(line.tail);
  door.host.dropFile = line.dropFile;
  door.host.node = line.node;
  door.host.linkExplicit = linkSetting && !linkSetting->empty();
  door.host.charset = *charset;

  int code = 0;
  try {
    RunGazette(door);
  } catch (const ProgramExit& exit) {
    code = exit.code;
  } catch (const std::exception& failure) {
    // Not a way out the door knows; the terminals are still put back and
    // the host still gets the door's exit code.
    notes.Add(std::string("stopped by an unexpected failure: ") + failure.what());
  } catch (...) {
    notes.Add("stopped by an unexpected failure");
  }
  notes.Add(door.host.note);
  if (!link->IsOpen()) notes.Add(link->last_error());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  InstallSignalHandlers();
  return Run(argc, argv);
}
