#include "platform/console_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/child_environment.h"


// Weak: null unless the console's code is linked into this program.
extern "C" gazette::SysopTerminal* gazette_create_terminal_console(int, const char*, std::string*)
    __attribute__((weak));

namespace gazette {

namespace {

using Factory = SysopTerminal* (*)(int, const char*, std::string*);

}  // namespace

std::string ConsoleLibraryPath() {
  const std::string& folder = AdapterFolder();
  return folder.empty() ? std::string() : folder + "/gazette-console.so";
}

namespace {

// Why the library at `path` may not be loaded: its folder was already found
// closed to other accounts, so only the file itself is left to look at.
std::string LibraryOpenToOthers(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return path + ": not a regular file";
  if ((st.st_uid != 0 && st.st_uid != geteuid()) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return path + ": may be changed by another account";
  }
  return {};
}

}  // namespace

std::unique_ptr<SysopTerminal> CreateTerminalConsole(int fd, const std::string& termType,
                                                       std::string& problem) {
  Factory factory = gazette_create_terminal_console;
  if (factory == nullptr) {
    // Kept loaded for the rest of the run: the console's code runs until
    // the program ends.
    const std::string path = ConsoleLibraryPath();
    if (path.empty()) {
      const ProgramFolder& folder = DoorProgramFolder();
      problem = "cannot load the console's library: no folder of the door's programs that only root or the "
                "door's account can change" +
                (folder.refused.empty() ? std::string() : " (" + folder.refused + ": " + folder.why + ")");
      close(fd);
      return nullptr;
    }
    if (std::string unsafe = LibraryOpenToOthers(path); !unsafe.empty()) {
      problem = "cannot load the console's library: " + unsafe;
      close(fd);
      return nullptr;
    }
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) {
      factory = reinterpret_cast<Factory>(dlsym(library, "gazette_create_terminal_console"));
    }
    if (factory == nullptr) {
      const char* why = dlerror();
      problem = "cannot load the console's library: " + std::string(why ? why : path);
      close(fd);
      return nullptr;
    }
  }
  return std::unique_ptr<SysopTerminal>(factory(fd, termType.c_str(), &problem));
}

}  // namespace gazette
