// In-memory doubles of the platform layer. Time moves only when a test says
// so or when the door waits, so timeouts and midnight crossings run in
// microseconds and every run is the same.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/log_sink.h"
#include "platform/process.h"
#include "platform/link.h"
#include "platform/posix_clock.h"

namespace gazette::testing {

class FakeClock : public Clock {
 public:
  FakeClock();
  LocalTime Now() override;
  void Sleep(std::int64_t milliseconds) override {
    if (on_sleep) on_sleep();
    Advance(milliseconds);
  }
  // Runs at the start of every Sleep, to look at the door as it begins to wait.
  std::function<void()> on_sleep;

  void Set(int year, int month, int day, int hour, int minute, int second);
  void Advance(std::int64_t milliseconds);
  // Milliseconds since 1970-01-01 00:00 of the fake local time.
  std::int64_t NowMs() const { return now_ms_; }
  // A door that loops without end would spin the fake clock forever; past
  // this much fake time since the last Set() the clock throws instead.
  std::int64_t runaway_limit_ms = 3LL * 24 * 3600 * 1000;

 private:
  std::int64_t now_ms_ = 0;
  std::int64_t set_ms_ = 0;
};

// Monotonic time that passes only in Poll: a poll that finds nothing ready
// at once lets its whole timeout pass, then `during_wait` acts (the other
// end of a line reads, say) and the poll reports what is ready after that.
// A limit of a minute is so reached in a few turns of real time.
class FakeDeadlines : public Deadlines {
 public:
  std::int64_t NowMs() override { return now_ms; }
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override;
  std::int64_t now_ms = 0;
  int polls = 0;
  std::function<void()> during_wait;
};

// A caller link in memory: records every byte sent (and each Send call),
// plays scripted input at chosen moments, and drops the carrier at a chosen
// moment or after a chosen number of bytes sent. With `hold_output` it holds
// what is sent as the real links do (see LinkBackend::Send) and records a
// write only when the held bytes go out; `sent` and `sends` are then what
// reached the line and the writes that carried it.
class MemoryLink : public LinkBackend {
 public:
  explicit MemoryLink(FakeClock& clock) : clock_(clock) {}

  bool Open(int port, std::int32_t speed, int flowControl) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  bool Send(std::string_view bytes) override;
  bool Flush() override;
  std::optional<std::uint8_t> Receive() override;
  bool Carrier() override;
  void FlushInput() override;
  bool TakeHandOver(const HandedOverLine& line) override {
    handOvers.push_back(line);
    return !refuse_hand_over;
  }

  // Script: `bytes` become readable once the fake time reaches now + `delayMs`.
  void QueueInput(std::string_view bytes, std::int64_t delayMs = 0);
  void DropCarrierNow() { carrier_ = false; }
  void DropCarrierAfterMs(std::int64_t delayMs);
  void DropCarrierAfterBytes(std::size_t count) { drop_after_bytes_ = sent.size() + count; }
  // Fake time of the next scripted input not yet due; empty when none.
  std::optional<std::int64_t> NextInputTime() const;
  bool InputDue() const;

  std::string sent;                 // every byte sent, in order
  std::vector<std::string> sends;   // one entry per Send call (per write when holding)
  bool hold_output = false;
  std::string held;                 // sent but not yet written, when holding
  int opens = 0;
  int closes = 0;
  bool fail_open = false;           // Open() answers false
  int last_port = 0;
  std::vector<HandedOverLine> handOvers;  // every TakeHandOver, in order
  bool refuse_hand_over = false;          // TakeHandOver() answers false

 private:
  bool Write(std::string_view bytes);
  FakeClock& clock_;
  bool open_ = false;
  bool carrier_ = true;
  std::optional<std::int64_t> drop_at_ms_;
  std::optional<std::size_t> drop_after_bytes_;
  struct Pending {
    std::int64_t at_ms;
    std::uint8_t byte;
  };
  std::deque<Pending> input_;
};

// The sysop's console: keeps the presented screens count, plays scripted
// keys, counts bells and shell hand-overs.
class FakeConsole : public LocalConsole {
 public:
  explicit FakeConsole(FakeClock& clock) : clock_(clock) {}
  void Present(const ScreenModel& screen) override;
  std::string ReadKey() override;
  void Bell() override { ++bells; }
  void Suspend() override { ++suspends; }
  void Resume() override { ++resumes; }
  bool IsHeadless() const override { return headless; }

  // `key` (one character, or "\0" + scan code) arrives at now + `delayMs`.
  void QueueKey(std::string key, std::int64_t delayMs = 0);
  void QueueExtendedKey(std::uint8_t scanCode, std::int64_t delayMs = 0);
  std::optional<std::int64_t> NextKeyTime() const;
  bool KeyDue() const;

  // Sees every screen the door presents while it waits (the only way to
  // look inside a chat or a shell hand-over).
  std::function<void(const ScreenModel&)> on_present;
  int presents = 0;
  int bells = 0;
  int suspends = 0;
  int resumes = 0;
  bool headless = false;  // stands for a door run with no console at all

 private:
  FakeClock& clock_;
  struct Pending {
    std::int64_t at_ms;
    std::string key;
  };
  std::deque<Pending> keys_;
};

// Waiting: returns at once when input is due, else moves the fake clock to
// the next scripted input or by the full wait, whichever is sooner.
class FakeWaiter : public Waiter {
 public:
  FakeWaiter(FakeClock& clock, MemoryLink& link, FakeConsole& console)
      : clock_(clock), link_(link), console_(console) {}
  void WaitForInput(std::int64_t milliseconds) override;
  int waits = 0;
  // Runs at the start of every wait, to look at the door as it begins to wait.
  std::function<void()> on_wait;

 private:
  FakeClock& clock_;
  MemoryLink& link_;
  FakeConsole& console_;
};

class FakeProcessRunner : public ProcessRunner {
 public:
  ProgramResult RunQuiet(const std::string& command, const ProgramWatch& watch) override;
  ProgramResult RunOnCallerLink(const std::string& command, const ProgramWatch& watch) override;
  bool RunInteractive(const std::string& program) override;

  struct Run {
    std::string kind;  // "quiet", "link" or "interactive"
    std::string command;
    ProgramWatch watch;  // what the door watches the program with (may be empty)
  };
  std::vector<Run> runs;
  bool interactive_fails = false;
  // Runs inside every call, to let a test act while the child "runs" (and
  // call its watch as the real runner would).
  std::function<void(const Run&)> on_run;
  // How each kind of run ends; a clean exit when not given. A watch that
  // asked for an end while on_run called it makes the run a stopped one.
  std::map<std::string, ProgramResult> results;

  // Calls the watch of the run in progress the way the real runner does and
  // remembers a reason to stop; the reason, or empty.
  std::string Watch(const Run& run, std::string_view fromCaller = {}, std::size_t toCaller = 0);

 private:
  ProgramResult Finish(const std::string& kind);
  std::string stop_reason_;
};

// The sysop's log in memory: every record written, in order.
class MemoryLogSink : public LogSink {
 public:
  void Write(const std::string& record) override { records.push_back(record); }
  std::vector<std::string> records;
};

class FakeEnvironment : public Environment {
 public:
  std::optional<std::string> Get(std::string_view name) const override;
  std::map<std::string, std::string, std::less<>> values;
};

// A temporary directory that the process works in while the object lives.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes `content` to `name` inside the directory; returns the full path.
  std::string Write(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
  std::string previous_cwd_;
};

// The wait status of child `pid`. A signal handler the door installed
// earlier in this process (SIGCHLD wakes the door) interrupts waitpid; the
// wait goes on.
int WaitStatusOf(int pid);

// The FileError code `action` throws; 0 when it throws none.
int ErrorCodeOf(const std::function<void()>& action);

// Starts `body` in a child process whose exit status is the FileError code
// it caught (0 for none); returns the child's process id.
int StartFileErrorChild(const std::function<void()>& body);

// Runs `body` in a child process with writes limited to `limitBytes` and
// SIGXFSZ ignored (as the door ignores it), so a write past the limit fails
// like a full disk. The child's exit status is the FileError code it caught
// (0 for none).
int FileErrorUnderFileSizeLimit(unsigned long limitBytes, const std::function<void()>& body);

}  // namespace gazette::testing
