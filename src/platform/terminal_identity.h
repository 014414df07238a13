// What a descriptor or a path really is, for telling whether two of them
// are the same terminal or file. A terminal can be reached under names that
// are not its own: /dev/tty (the controlling terminal), /dev/console and
// /dev/tty0 stand for whichever terminal is behind them, so their own device
// numbers say nothing. These helpers look through such names to the
// terminal itself, so that the sysop's console and the caller's line are
// never taken for two different terminals when they are one.
#pragma once

#include <sys/stat.h>

#include <string>

namespace gazette {

// fstat(2) of `fd`, with a terminal's device number replaced by that of
// the terminal the descriptor really drives. False when `fd` is not open.
bool IdentifyOpenFile(int fd, struct stat& st);

// stat(2) of `path`, looking through the alias names above (they are opened
// for a moment, never as controlling terminal; nothing else is opened).
bool IdentifyPath(const std::string& path, struct stat& st);

// Whether two identities from the functions above are the same terminal
// (by device number) or the same file (by device and inode).
bool SameTerminalOrFile(const struct stat& a, const struct stat& b);

}  // namespace gazette
