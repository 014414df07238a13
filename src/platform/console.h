// The sysop's local console: where the screen model is drawn and the local
// keyboard is read. A headless console draws nothing and has no keys.
#pragma once

#include <string>

namespace gazette {

class ScreenModel;

class LocalConsole {
 public:
  virtual ~LocalConsole() = default;
  // Brings the real screen up to date with `screen`, sending only what changed.
  virtual void Present(const ScreenModel& screen) = 0;
  // The next key, without waiting: empty when none; one character for a plain
  // key; two characters, code 0 and the PC scan code, for an extended key
  // (Up arrow is "\0\x48", F10 "\0\x44", Alt-X "\0\x2D").
  virtual std::string ReadKey() = 0;
  // A descriptor that becomes readable when a key may be waiting; -1 if none.
  virtual int KeyboardFd() const { return -1; }
  // The console bell.
  virtual void Bell() = 0;
  // Hands the terminal back in its normal mode (for the sysop's shell) and
  // takes it again afterwards, redrawing everything on Resume.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // True when nothing is drawn and no key can ever come: nobody sits here.
  virtual bool IsHeadless() const { return false; }
};

// A console on a real terminal, which the sysop's shell can be run on. The
// door knows the terminal console (in gazette-console.so) only by this.
class SysopTerminal : public LocalConsole {
 public:
  // The terminal, for a program the sysop runs on it.
  virtual int TerminalFd() const = 0;
  // False once the terminal went away (its keyboard then yields nothing).
  virtual bool alive() const = 0;
};

}  // namespace gazette
