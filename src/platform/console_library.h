// The sysop's console is drawn through ncursesw, which a headless node never
// needs: the console's code lives in its own library (gazette-console.so,
// beside the adapters), loaded only when a console is to be drawn, so that a
// node without one maps neither ncursesw, tinfo nor the locale's data.
#pragma once

#include <memory>
#include <string>

#include "platform/console.h"

namespace gazette {

// TerminalConsole::Create, from the console library. Empty result, with
// `problem` set (and `fd` closed), when the library cannot be loaded or the
// terminal cannot draw a screen.
std::unique_ptr<SysopTerminal> CreateTerminalConsole(int fd, const std::string& termType,
                                                       std::string& problem);

// The file the console library is loaded from: gazette-console.so in the
// folder of the door's programs, beside the adapters (empty when there is
// none the door may take programs from).
std::string ConsoleLibraryPath();

}  // namespace gazette

// The library's one entry point. Linked into a program directly (the tests
// do), it is used from there and nothing is loaded.
extern "C" gazette::SysopTerminal* gazette_create_terminal_console(int fd, const char* termType,
                                                                     std::string* problem);
