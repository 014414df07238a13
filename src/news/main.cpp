// Program entry: builds the real platform from the environment (GAZETTE_LINK
// for the caller's line, GAZETTE_CONSOLE for the sysop's screen), hands the
// door to the news application and ends with the code it ends with. Every
// way out passes through here, so the destructors put the terminals back and
// release the link in every case.
#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "news/gazette.h"
#include "platform/console_setup.h"
#include "platform/link_setting.h"
#include "platform/posix_clock.h"
#include "platform/posix_environment.h"
#include "platform/posix_process.h"
#include "platform/posix_waiter.h"
#include "platform/program_exit.h"
#include "platform/signals.h"
#include "session/door.h"

namespace {

using namespace gazette;

// The host's log is usually standard error; when the caller's link is
// standard output and error goes to the same place, a note there would land
// on the caller's screen, so it is left out.
bool ErrorGoesToCaller(const PosixLink& link) {
  struct stat st {};
  return fstat(STDERR_FILENO, &st) != 0 || link.Uses(st);
}

// Notes for the host's log, written once the sysop's screen is put back.
struct Notes {
  bool quiet = false;
  std::string text;
  void Add(const std::string& note) {
    if (!note.empty()) text += "gazette: " + note + "\n";
  }
  ~Notes() {
    if (!quiet && !text.empty()) std::fputs(text.c_str(), stderr);
  }
};

std::string CommandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

int Run(int argc, char** argv) {
  PosixEnvironment environment;
  const LinkChoice choice = ParseLinkSetting(environment.Get("GAZETTE_LINK"));
  const auto link = MakeLink(choice);
  Notes notes;  // destroyed after the console, before the link
  notes.quiet = ErrorGoesToCaller(*link);
  notes.Add(choice.problem);

  // Only the character set, and only for a console: numbers in texts are
  // read the DOS way whatever the host's locale, and ncursesw needs the
  // character set to draw glyphs.
  ConsoleChoice console =
      MakeConsole(environment.Get("GAZETTE_CONSOLE"), *link, choice.kind == LinkChoice::Kind::kStdio,
                  [] { std::setlocale(LC_CTYPE, ""); });
  notes.Add(console.problem);

  PosixClock clock;
  PosixWaiter waiter(*link, *console.console);
  PosixProcessRunner processes(*link, *console.console, console.terminal);
  Door door(Platform{clock, waiter, *link, *console.console, processes, environment});
  door.commandTail = CommandTail(argc, argv);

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
  if (!link->IsOpen()) notes.Add(link->last_error());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  InstallSignalHandlers();
  return Run(argc, argv);
}
