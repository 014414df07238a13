/*
 * Implements scripted doubles for the clock, caller link, console, waiter and program runner, plus
 * helpers for temporary folders and child processes. The link and console stamp queued input with
 * a due time read from the shared fake clock, and hand it out once that clock has reached it. The
 * waiter ties them together by moving the clock to the next due item, so a long wait costs no real
 * time. The clock must therefore outlive the link, console and waiter that hold references to it.
 */
#include "support/platform_fakes.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/file_system.h"

namespace gazette::testing {

namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

std::int64_t DaysFromCivil(int year, int month, int day) {
  using namespace std::chrono;
  return sys_days{std::chrono::year{year} / std::chrono::month{unsigned(month)} /
                  std::chrono::day{unsigned(day)}}
      .time_since_epoch()
      .count();
}

}  // namespace

// Both real polls use a zero timeout, so the test never blocks. A first result other than 0, an
// error included, returns at once with no fake time spent; otherwise the second poll sees what
// during_wait made ready.
int FakeDeadlines::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
  ++polls;
  const int ready = poll(fds, count, 0);
  if (ready != 0) return ready;
  // A wait without end would never come back; an hour stands for it.
  now_ms += timeoutMs < 0 ? 3600000 : timeoutMs;
  if (during_wait) during_wait();
  return poll(fds, count, 0);
}

FakeClock::FakeClock() { Set(1994, 3, 14, 12, 0, 0); }

void FakeClock::Set(int year, int month, int day, int hour, int minute, int second) {
  // The time of day is added in milliseconds: 12:00:00 gives (12 * 60 + 0) * 60 * 1000 =
  // 43,200,000.
  now_ms_ = DaysFromCivil(year, month, day) * kDayMs +
            ((hour * 60LL + minute) * 60 + second) * 1000;
  // Restarts the runaway allowance, which Advance measures from here.
  set_ms_ = now_ms_;
}

void FakeClock::Advance(std::int64_t milliseconds) {
  // Zero and negative steps are ignored, so only Set can turn the clock back.
  if (milliseconds > 0) now_ms_ += milliseconds;
  if (now_ms_ - set_ms_ > runaway_limit_ms) {
    throw std::runtime_error("fake clock ran away: the door never stopped waiting");
  }
}

LocalTime FakeClock::Now() {
  using namespace std::chrono;
  // Rounds down for times before 1970 too, where plain division would round towards zero. For -1
  // ms this gives day -1, leaving 86,399,999 ms in the day, which is 23:59:59.999 on 31 December
  // 1969.
  const std::int64_t days = now_ms_ >= 0 ? now_ms_ / kDayMs : (now_ms_ - kDayMs + 1) / kDayMs;
  const std::int64_t in_day = now_ms_ - days * kDayMs;
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  LocalTime t;
  t.year = int(ymd.year());
  t.month = int(unsigned(ymd.month()));
  t.day = int(unsigned(ymd.day()));
  t.hour = int(in_day / 3600000);
  t.minute = int(in_day / 60000 % 60);
  t.second = int(in_day / 1000 % 60);
  t.millisecond = int(in_day % 1000);
  return t;
}

bool MemoryLink::Open(int port, std::int32_t, int) {
  ++opens;
  last_port = port;
  if (fail_open) return false;
  open_ = true;
  return true;
}

void MemoryLink::Close() {
  // Held bytes go out while the link still counts as open; a Close on a link that is not open
  // writes nothing but is still counted.
  if (open_) Flush();
  ++closes;
  open_ = false;
}

bool MemoryLink::Carrier() {
  // The timed drop takes effect when somebody asks, and it latches: once carrier_ is false,
  // nothing here sets it back, not even Open.
  if (drop_at_ms_ && clock_.NowMs() >= *drop_at_ms_) carrier_ = false;
  return carrier_;
}

void MemoryLink::DropCarrierAfterMs(std::int64_t delayMs) { drop_at_ms_ = clock_.NowMs() + delayMs; }

bool MemoryLink::Send(std::string_view bytes) {
  if (!hold_output) return Write(bytes);
  if (!Carrier()) return false;
  held.append(bytes);
  // While holding, true means only that the bytes were accepted. Once the bound is reached the
  // answer is that of the write itself.
  return held.size() < kHeldOutputBound || Flush();
}

bool MemoryLink::Flush() {
  if (held.empty()) return Carrier();
  // The buffer is emptied before the write, so bytes that meet a lost carrier are gone and a later
  // Flush does not send them again.
  const std::string out = std::move(held);
  held.clear();
  return Write(out);
}

bool MemoryLink::Write(std::string_view bytes) {
  if (!Carrier()) return false;
  std::string_view part = bytes;
  bool cut = false;
  if (drop_after_bytes_) {
    // The limit is a total measured against `sent`. With 10 bytes sent and a drop set after 5
    // more, the limit is 15; a write of 8 then has room for 5, records those 5 and fails.
    const std::size_t room = *drop_after_bytes_ > sent.size() ? *drop_after_bytes_ - sent.size() : 0;
    // A write that exactly fills the room also drops the carrier and returns false, though all its
    // bytes are recorded.
    if (part.size() >= room) {
      part = part.substr(0, room);
      cut = true;
    }
  }
  sent.append(part);
  sends.emplace_back(part);
  if (cut) {
    carrier_ = false;
    return false;
  }
  return true;
}

void MemoryLink::QueueInput(std::string_view bytes, std::int64_t delayMs) {
  std::int64_t at = clock_.NowMs() + delayMs;
  // Input never overtakes what was queued before it: bytes queued with no delay after others due
  // in 500 ms also wait the 500 ms. This keeps the front of the queue the earliest, which the
  // readers below rely on.
  if (!input_.empty() && input_.back().at_ms > at) at = input_.back().at_ms;
  for (unsigned char b : bytes) input_.push_back(Pending{at, b});
}

std::optional<std::uint8_t> MemoryLink::Receive() {
  if (!open_ || input_.empty() || input_.front().at_ms > clock_.NowMs()) return std::nullopt;
  const std::uint8_t b = input_.front().byte;
  input_.pop_front();
  return b;
}

// Discards only what is already due; input scripted for later still arrives.
void MemoryLink::FlushInput() {
  while (!input_.empty() && input_.front().at_ms <= clock_.NowMs()) input_.pop_front();
}

std::optional<std::int64_t> MemoryLink::NextInputTime() const {
  if (input_.empty()) return std::nullopt;
  return input_.front().at_ms;
}

bool MemoryLink::InputDue() const {
  return open_ && !input_.empty() && input_.front().at_ms <= clock_.NowMs();
}

void FakeConsole::Present(const ScreenModel& screen) {
  ++presents;
  if (on_present) on_present(screen);
}

void FakeConsole::QueueKey(std::string key, std::int64_t delayMs) {
  std::int64_t at = clock_.NowMs() + delayMs;
  if (!keys_.empty() && keys_.back().at_ms > at) at = keys_.back().at_ms;
  keys_.push_back(Pending{at, std::move(key)});
}

void FakeConsole::QueueExtendedKey(std::uint8_t scanCode, std::int64_t delayMs) {
  // Built from a character list because a "\0" literal would end at its first byte and lose the
  // scan code.
  QueueKey(std::string{'\0', static_cast<char>(scanCode)}, delayMs);
}

std::string FakeConsole::ReadKey() {
  if (keys_.empty() || keys_.front().at_ms > clock_.NowMs()) return {};
  std::string key = std::move(keys_.front().key);
  keys_.pop_front();
  return key;
}

std::optional<std::int64_t> FakeConsole::NextKeyTime() const {
  if (keys_.empty()) return std::nullopt;
  return keys_.front().at_ms;
}

bool FakeConsole::KeyDue() const { return !keys_.empty() && keys_.front().at_ms <= clock_.NowMs(); }

void FakeWaiter::WaitForInput(std::int64_t milliseconds) {
  ++waits;
  // Runs before the check for due input, so whatever the hook queues can end this wait at once.
  if (on_wait) on_wait();
  if (link_.InputDue() || console_.KeyDue()) return;
  // Time moves by at least 1 ms, so a loop of zero-length waits still reaches the clock's runaway
  // limit.
  std::int64_t target = clock_.NowMs() + std::max<std::int64_t>(milliseconds, 1);
  // A closed link cannot deliver its input, so that input must not shorten the wait. With an open
  // link, a wait of 5000 ms and input due in 200 ms, the clock moves 200 ms.
  if (link_.IsOpen()) {
    if (auto next = link_.NextInputTime()) target = std::min(target, *next);
  }
  if (auto next = console_.NextKeyTime()) target = std::min(target, *next);
  clock_.Advance(std::max<std::int64_t>(target - clock_.NowMs(), 1));
}

std::string FakeProcessRunner::Watch(const Run& run, std::string_view fromCaller, std::size_t toCaller) {
  // The first reason to stop sticks: the watch is not called again during that run.
  if (!run.watch || !stop_reason_.empty()) return stop_reason_;
  stop_reason_ = run.watch(ProgramTraffic{fromCaller, toCaller});
  return stop_reason_;
}

ProgramResult FakeProcessRunner::Finish(const std::string& kind) {
  ProgramResult result;
  result.end = ProgramResult::End::kExited;
  if (auto it = results.find(kind); it != results.end()) result = it->second;
  // A stop asked for by the watch outranks the scripted result, which is dropped whole. The reason
  // is then cleared so that it cannot leak into the next run.
  if (!stop_reason_.empty()) {
    result = ProgramResult{};
    result.end = ProgramResult::End::kStopped;
    result.reason = stop_reason_;
  }
  stop_reason_.clear();
  return result;
}

ProgramResult FakeProcessRunner::RunQuiet(const std::string& command, const ProgramWatch& watch) {
  runs.push_back({"quiet", command, watch});
  stop_reason_.clear();
  if (on_run) on_run(runs.back());
  return Finish("quiet");
}

ProgramResult FakeProcessRunner::RunOnCallerLink(const std::string& command, const ProgramWatch& watch) {
  runs.push_back({"link", command, watch});
  stop_reason_.clear();
  if (on_run) on_run(runs.back());
  return Finish("link");
}

bool FakeProcessRunner::RunInteractive(const std::string& program) {
  runs.push_back({"interactive", program, {}});
  if (on_run) on_run(runs.back());
  return !interactive_fails;
}

std::optional<std::string> FakeEnvironment::Get(std::string_view name) const {
  // The map's transparent comparison allows the lookup without building a string. A variable set
  // to empty text is found, and so differs from an unset one.
  auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

ScopedTempDir::ScopedTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "gazette-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so the pattern must be a writable
  // string.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  previous_cwd_ = std::filesystem::current_path().string();
  // The working folder belongs to the whole process, so objects alive together must be destroyed
  // in reverse order of creation.
  std::filesystem::current_path(path_);
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_cwd_, ignored);
  // A test may have closed the folder; the owner's rights are needed again to list and empty it.
  // The error_code forms keep failures from throwing out of the destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ScopedTempDir::Write(const std::string& name, const std::string& content) const {
  const std::filesystem::path full = std::filesystem::path(path_) / name;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out << content;
  return full.string();
}

// A missing file reads as empty text, just as an empty one does; Exists tells them apart.
std::string ScopedTempDir::Read(const std::string& name) const {
  std::ifstream in(std::filesystem::path(path_) / name, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool ScopedTempDir::Exists(const std::string& name) const {
  return std::filesystem::exists(std::filesystem::path(path_) / name);
}

int WaitStatusOf(int pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Exceptions of other kinds pass through to the caller.
int ErrorCodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const FileError& error) {
    return error.code;
  }
  return 0;
}

int StartFileErrorChild(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 0;
    try {
      body();
    } catch (const FileError& error) {
      code = error.code;
    }
    // _exit skips the exit handlers and stream buffers copied from the parent, which would
    // otherwise run or be written twice. An exit status carries only the values 0 to 255.
    _exit(code);
  }
  return pid;
}

int FileErrorUnderFileSizeLimit(unsigned long limitBytes, const std::function<void()>& body) {
  // Signal setting and limit are changed inside the child, so the test process keeps its own.
  const int pid = StartFileErrorChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{limitBytes, limitBytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    body();
  });
  const int status = WaitStatusOf(pid);
  // -1 marks a child that did not exit normally, such as one ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace gazette::testing
