// Running the real door for end-to-end tests: a scratch node directory with
// a configuration file, a DOOR.SYS drop file and small news files; the
// caller's end of a link (a pseudo-terminal master or a socket) with reads
// that wait for what is expected; and the door's process.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gazette::e2e {

// A directory of its own for one door; removed with the object.
class NodeDir {
 public:
  NodeDir();
  ~NodeDir();
  NodeDir(const NodeDir&) = delete;
  NodeDir& operator=(const NodeDir&) = delete;
  const std::string& path() const { return path_; }
  void Write(const std::string& name, std::string_view bytes) const;
  std::string Read(const std::string& name) const;
  // The file's inode: a file written back by replacement gets a new one.
  ino_t Inode(const std::string& name) const;

 private:
  std::string path_;
};

// The DOOR.SYS this harness writes: a remote ANSI caller on COM1 with 60
// minutes, 52 lines ended by LF alone (as a Linux host writes them, and as the
// write-back keeps them), the last call on 03/14/94.
std::string DoorSys();
// Line `number` (1-based) of a text file's CR LF or LF lines.
std::string LineOf(const std::string& text, int number);

// gazette.cfg naming DOOR.SYS, board "Test Board", sysop "Sysop Person",
// downloads allowed; DOOR.SYS; legal.usa ("Legal line 01" to "Legal line
// 30", line 05 ending in a byte 255), advertis.usa and energy.usa.
void WriteNode(const NodeDir& dir);

// What a PCBoard node has beside its PCBOARD.SYS: PCBOARD.DAT naming the
// user file USERS (line 29), and USERS holding the caller's record 1 (level
// 10, last call 940314, expiring 991231).
void WritePcboardBoardFiles(const NodeDir& dir);

// The caller's end of the line.
class CallerEnd {
 public:
  explicit CallerEnd(int fd = -1) : fd_(fd) {}
  ~CallerEnd();
  CallerEnd(CallerEnd&& other) noexcept;
  CallerEnd& operator=(CallerEnd&& other) noexcept;
  int fd() const { return fd_; }

  void Send(std::string_view bytes);
  // Reads until `text` appears after the mark; false after `timeoutMs`.
  bool WaitFor(std::string_view text, int timeoutMs = 20000);
  // Reads until the other side is gone (end of file, hang-up).
  bool WaitForEnd(int timeoutMs = 20000);
  // Waits for the door's terminal probe, answers it with a cursor position
  // as an ANSI terminal does, and waits for the opening screen's "to
  // Continue"; false where either does not come.
  bool ToTheOpeningScreen();
  // From there on to the menu: Enter, then "Your Selection? " (the menu is
  // what follows the mark).
  bool ToTheMenu();
  // Everything received, and what came after the mark.
  const std::string& received() const { return received_; }
  std::string SinceMark() const { return received_.substr(mark_); }
  // Later waits look only at what arrives after this point.
  void Mark() { mark_ = received_.size(); }
  void Close();

 private:
  // Reads what is there within `timeoutMs`; false at the end of the line.
  bool ReadSome(int timeoutMs);
  int fd_ = -1;
  std::string received_;
  std::size_t mark_ = 0;
};

struct Pty {
  int master = -1;
  std::string slave_path;
};
Pty OpenPty();

// How the door is started.
struct LaunchOptions {
  std::string program;                             // empty: the door's binary
  std::string directory;
  std::vector<std::string> arguments;              // after the program name
  std::map<std::string, std::string> environment;  // added to a small clean one
  bool whole_environment = false;  // `environment` is all the child gets
  std::vector<std::pair<int, int>> descriptors;    // child fd <- our fd
  // A terminal device that becomes the door's controlling terminal (a host
  // running the door on the caller's pseudo-terminal does this).
  std::string controlling_terminal;
  // A limit on the size of files the door writes (the shell's ulimit -f), in
  // bytes; none when empty.
  std::optional<unsigned long long> file_size_limit;
  // The account the door runs as (user and group id); this process's own
  // when empty. Changing it needs root.
  std::optional<std::pair<uid_t, gid_t>> account;
};

class DoorProcess {
 public:
  explicit DoorProcess(const LaunchOptions& options);
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;
  pid_t pid() const { return pid_; }
  // The exit code once the door ended within `timeoutMs`; empty if it is
  // still running. -1000 - n when it was killed by signal n.
  std::optional<int> WaitExit(int timeoutMs = 20000);
  void Signal(int signal_number) const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A copy of the door's binary in a folder of its own, whose libexec/gazette
// holds `adapters` (name to script text) and nothing else: the door run from
// there finds those programs on its children's PATH, as an installed
// door finds its adapters. Removed with the object.
class DoorCopy {
 public:
  explicit DoorCopy(const std::map<std::string, std::string>& adapters);
  std::string binary() const { return root_.path() + "/bin/gazette"; }
  const std::string& root() const { return root_.path(); }

 private:
  NodeDir root_;
};

// The door as the other account (support/other_account.h) runs it: the
// binary, its console library and the adapters of contrib/ copied to a
// folder under the temporary folder that every account may enter, since the
// build tree may lie under a folder only its owner can enter. Every test
// that runs the door as that account runs this copy, and skips with
// `unusable()` when it is not empty. Removed with the object.
class DoorForOtherAccount {
 public:
  DoorForOtherAccount();
  // Why the other account cannot run the copy (no root, a closed temporary
  // folder); empty when it can.
  const std::string& unusable() const { return unusable_; }
  // Options that run the copy as the other account.
  LaunchOptions Options() const;

 private:
  DoorCopy copy_;
  std::string unusable_;
};

// The kinds of caller link: a terminal device (pseudo-terminal), standard
// input and output (that terminal as the door's controlling terminal, as a
// host running the door on the caller's line has it), an inherited socket,
// and the same socket speaking telnet.
enum class Via { kDevice, kStdio, kDescriptor, kTelnet };
std::string Name(Via via);
// The link by its name in test output.
inline void PrintTo(Via via, std::ostream* out) { *out << Name(via); }

// One door with its caller, connected the way `via` says.
class Call {
 public:
  // `extra` is added to the door's launch (environment, descriptors).
  Call(Via via, const NodeDir& dir, const LaunchOptions& extra = {});
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  CallerEnd& line() { return line_; }
  DoorProcess& door() { return *door_; }
  int slave() const { return slave_; }
  // A byte 255 as the caller receives it.
  std::string Byte255() const { return via_ == Via::kTelnet ? "\xff\xff" : "\xff"; }

  // Answers the terminal probe and gets past the opening screen to the
  // menu; false (with the caller's bytes in `problem`) if it does not get
  // there.
  bool ToTheMenu(std::string* problem = nullptr);

 private:
  Via via_;
  CallerEnd line_;
  int slave_ = -1;
  std::unique_ptr<DoorProcess> door_;
};

// Processes (not yet ended) whose working directory is `directory` or a
// folder inside it: what the door starts there, and anything those leave
// behind.
std::vector<pid_t> ProcessesIn(const std::string& directory);

// Milliseconds of a steady clock, for the few limits the door promises.
long long NowMs();

// Whether `program` is on PATH.
bool HaveProgram(const std::string& program);

}  // namespace gazette::e2e
