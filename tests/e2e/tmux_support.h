// The sysop's side of an end-to-end test: the door drawn in a real terminal
// emulator (a tmux pane of its own server), keys sent with send-keys and the
// screen read back with capture-pane.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace gazette::e2e {

class TmuxPane {
 public:
  // Starts `command` (run by /bin/sh) in `directory` in a `columns` x `rows`
  // pane, without tmux's own status line.
  TmuxPane(const std::string& directory, const std::string& command, int columns = 80, int rows = 25);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // The screen, one string per row, as UTF-8 text (`escapes`: with the
  // SGR sequences of the cells' colours and attributes).
  std::vector<std::string> Screen(bool escapes = false) const;
  // Waits until `holds(Screen())` is true; false after `timeoutMs`.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& holds, int timeoutMs = 15000) const;
  // Waits until some row contains `text`.
  bool WaitForText(const std::string& text, int timeoutMs = 15000) const;
  // tmux key names: "Up", "F10", "M-x", "Escape", "Enter", or literal text.
  void Keys(const std::vector<std::string>& keys) const;
  void Resize(int columns, int rows) const;
  // A format such as "#{alternate_on}" for the pane.
  std::string Query(const std::string& format) const;
  bool Dead() const { return Query("#{pane_dead}") == "1"; }
  // The whole screen, for failure messages.
  std::string Dump() const;

 private:
  std::string Tmux(const std::vector<std::string>& arguments) const;
  std::string socket_;
  std::string config_;
};

// Characters (not bytes) `from`, `count` long, of a UTF-8 row; 0-based.
std::string Columns(const std::string& row, std::size_t from, std::size_t count);

}  // namespace gazette::e2e
