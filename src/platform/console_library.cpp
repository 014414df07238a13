/*
 * Obtains the sysop's terminal console without tying the program to the code that draws it. An
 * entry point already linked in is used first; otherwise the library beside the executable is
 * opened and the same symbol looked up there, and both routes end in one call through the factory
 * pointer.
 */
#include "platform/console_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>


// Weak: null unless the console's code is linked into this program.
extern "C" gazette::SysopTerminal* gazette_create_terminal_console(int, const char*, std::string*)
    __attribute__((weak));

namespace gazette {

namespace {

using Factory = SysopTerminal* (*)(int, const char*, std::string*);

}  // namespace

std::string ConsoleLibraryPath() {
  char self[PATH_MAX];
  // readlink adds no terminating null, so the string is built from the returned length. On failure
  // the folder ends up as ".", while /opt/node/gazette gives /opt/node.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
  const std::size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
  return folder + "/gazette-console.so";
}

std::unique_ptr<SysopTerminal> CreateTerminalConsole(int fd, const std::string& termType,
                                                       std::string& problem) {
  Factory factory = gazette_create_terminal_console;
  if (factory == nullptr) {
    // Kept loaded for the rest of the run: the console's code runs until
    // the program ends.
    const std::string path = ConsoleLibraryPath();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) {
      factory = reinterpret_cast<Factory>(dlsym(library, "gazette_create_terminal_console"));
    }
    // Reached by a failed dlopen and by a missing symbol alike. The descriptor was handed over by
    // the caller, so it is closed here.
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
