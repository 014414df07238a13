// Whole calls: one session's memory, paging a very large category, and many
// nodes at once in one folder of news.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "common.h"
#include "proc_stats.h"
#include "scenarios.h"

namespace bench {

// `dir` is emptied before the copy, so an archive or usatoday.log left by an earlier run cannot be
// counted as this run's result. It must therefore be a scratch folder and not settings.news, whose
// files would be gone before they were listed for copying.
void CopyNews(const Settings& settings, const std::string& dir) {
  MakeDirs(dir);
  for (const auto& name : ListFiles(dir)) unlink((dir + "/" + name).c_str());
  for (const auto& name : ListFiles(settings.news)) CopyFile(settings.news + "/" + name, dir + "/" + name);
}

// Brings a door up to its menu in the order it needs: node files first, since StartDoor is given
// the config path PrepareNode returns, then the answer to the terminal probe, then the opening
// screen. The door is left running, and the scenario ends it with QuitAndReap.
DoorRun DoorAtMenu(const Settings& settings, const std::string& name, const std::string& newsDir,
                   bool sysopConsole) {
  const std::string dir = settings.work + "/" + name;
  const std::string config = PrepareNode(dir, 1, "BENCH CALLER");
  DoorOptions options{config, newsDir, dir + "/door.log", sysopConsole, {}};
  DoorRun run = StartDoor(settings, options);
  if (run.consoleReader) run.caller->SetCompanion(run.consoleReader.get());
  AnswerProbe(*run.caller);
  PassOpeningScreen(*run.caller);
  return run;
}

// Sends Q, then keeps reading the door's output for up to 15 s, since a door whose pseudo-terminal
// fills up would block in a write and not reach its exit. Throws when no exit was seen; a nonzero
// exit code is handed back for the scenario to judge.
ExitRecord QuitAndReap(DoorRun& run) {
  Quit(*run.caller);
  PumpUntilEnded(*run.caller, run.pid, 15000);
  ExitRecord record = WaitForExit(run.pid, 1000);
  if (!record.exited) throw Failure("the door did not end within 15 s of Q");
  return record;
}

namespace {

// The part of a whole call that every node runs: two categories read to
// their end, one Zmodem download, and the peak memory just before Q.
struct CallResult {
  // True only when the whole call went through and the door exited with 0.
  bool ok = false;
  std::string error;
  // This and `pssKb` stay 0 when the call failed before the sample was taken, so a peak of 0 is
  // never accepted as meeting a limit.
  std::int64_t hwmKb = 0;
  std::int64_t pssKb = 0;
  ExitRecord exit;
};

// A Failure raised during the call ends up in `result.error` instead of leaving the function, so a
// forked node can still write its result file. `startedAt`, when given, is set after the node's
// files are prepared and just before the door is started.
CallResult WholeCall(const Settings& settings, const std::string& nodeDir, const std::string& newsDir,
                     int node, const std::string& userName, double* startedAt = nullptr) {
  CallResult result;
  // Kept outside the try block because `run` is already destroyed when the handler starts, and the
  // pid is then all that is left to reap the door with.
  pid_t pid = -1;
  try {
    const std::string config = PrepareNode(nodeDir, node, userName);
    if (startedAt) *startedAt = WallSeconds();
    DoorOptions options{config, newsDir, nodeDir + "/door.log", false, {}};
    DoorRun run = StartDoor(settings, options);
    pid = run.pid;
    AnswerProbe(*run.caller);
    PassOpeningScreen(*run.caller);
    ReadCategory(*run.caller, 1, 0, 60000);
    ReadCategory(*run.caller, 13, 0, 60000);
    Download(*run.caller, nodeDir + "/received", nodeDir + "/rz.log");
    // Taken while the door still runs, since its /proc entries go away with it.
    const ProcSample beforeQuit = SampleProcess(run.pid);
    result.hwmKb = beforeQuit.hwmKb;
    result.pssKb = beforeQuit.pssKb;
    result.exit = QuitAndReap(run);
    // The door has been reaped, so the handler must not wait for this pid again.
    pid = -1;
    result.ok = result.exit.exitCode == 0;
    if (!result.ok) result.error = Format("exit code %d", result.exit.exitCode);
  } catch (const Failure& f) {
    result.error = f.what();
    if (pid > 0) WaitForExit(pid, 0);
  }
  return result;
}

// The log line the download must leave for `userName`.
bool LogLineIntact(const std::string& line, std::string* who) {
  // "NAME,MM-DD-YYYY,HH:MM,usatoday.zip,dsz port device pB4096 ha bo z pb1 sz -r -m usatoday.zip"\r
  // (the caller is on a terminal device the link setting names)
  static const std::string tail =
      ",usatoday.zip,dsz port device pB4096 ha bo z pb1 sz -r -m usatoday.zip\"\r";
  // The tail is compared with its closing quote and \r, so `line` must come in with the carriage
  // return still on it. The 20 characters beyond the tail leave room for the opening quote, the
  // 17-character stamp and a name of at least two characters.
  if (line.size() < tail.size() + 20 || line[0] != '"') return false;
  if (line.compare(line.size() - tail.size(), tail.size(), tail) != 0) return false;
  std::string body = line.substr(1, line.size() - tail.size() - 1);  // NAME,date,time
  if (body.size() < 18) return false;
  // Counting from the end finds the stamp whatever the name holds, even a comma. For NODE CALLER
  // 007 the body has 32 characters: 15 of name, then 17 of stamp.
  std::string stamp = body.substr(body.size() - 17);  // ,MM-DD-YYYY,HH:MM
  // A 9 in the shape stands for one digit; the commas, dashes and colon must match as they are.
  // The form alone is checked, not whether the date exists.
  const char* shape = ",99-99-9999,99:99";
  for (int i = 0; i < 17; ++i) {
    if (shape[i] == '9' ? !std::isdigit(static_cast<unsigned char>(stamp[i])) : stamp[i] != shape[i])
      return false;
  }
  *who = body.substr(0, body.size() - 17);
  return true;
}

}  // namespace

// The verdict rests on the sample taken before Q, because the wait4 figure shown beside it also
// takes in the door's children. A failed call, or a received archive that does not pass
// CheckArchive, ends in Report::Fail, so no memory figure is printed for a call that did not do
// its work.
void RunSession(const Settings& settings, Report& report) {
  try {
    const std::string dir = settings.work + "/session";
    CopyNews(settings, dir + "/news");
    CallResult call = WholeCall(settings, dir + "/node", dir + "/news", 1, "SESSION CALLER");
    if (!call.ok) throw Failure(call.error);
    std::string problem = CheckArchive(dir + "/node/received/usatoday.zip", dir + "/news",
                                       dir + "/node/unpacked");
    if (!problem.empty()) throw Failure("received archive: " + problem);
    // A peak of 8192 KiB still meets the target and 8193 does not; a peak of 0 counts as missed.
    report.Add({"memory per node: peak resident, whole call",
                Format("%.2f MiB", static_cast<double>(call.hwmKb) / 1024.0),
                Format("with children (wait4): %.2f MiB",
                       static_cast<double>(call.exit.maxRssKb) / 1024.0),
                "<= 8 MiB", call.hwmKb > 0 && call.hwmKb <= 8 * 1024 ? Verdict::kMet : Verdict::kMissed,
                ""});
  } catch (const Failure& f) {
    report.Fail("memory per node", f.what());
  }
}

namespace {

// The sample news in `newsDir` with category 1 replaced by a generated file
// of `lines` lines; returns the file's size.
std::int64_t LongCategory(const Settings& settings, const std::string& newsDir, int lines) {
  CopyNews(settings, newsDir);
  std::string text;
  for (int i = 1; i <= lines; ++i)
    text += Format("%06d  The long category goes on: markets, weather and the day's talk.\r\n", i);
  // The copied file is removed first, so the generated text goes into a new file instead of over
  // the copy.
  unlink((newsDir + "/legal.usa").c_str());
  WriteFile(newsDir + "/legal.usa", text);
  return static_cast<std::int64_t>(text.size());
}

// A program that plays recorded screens back, one write each, on a
// pseudo-terminal of its own (bench_echo --replay).
struct ReplayRun {
  // Declared before `caller`, which works on this terminal's master side: members are destroyed in
  // reverse order, so the terminal outlives it.
  std::unique_ptr<Pty> line;
  std::unique_ptr<Caller> caller;
  pid_t pid = -1;
};

// `screens` names a file of records, each a byte count, a newline and that many bytes, as
// RunReaderMemory writes them. Waiting for READY keeps the program's start-up out of the first
// timed paging.
ReplayRun StartReplay(const Settings& settings, const std::string& screens, const std::string& logPath) {
  ReplayRun run;
  run.line = std::make_unique<Pty>();
  run.caller = std::make_unique<Caller>(run.line->Master(), "replay");
  SpawnOptions spawn;
  spawn.argv = {settings.echo, "--replay", screens, run.line->SlavePath()};
  spawn.outputPath = logPath;
  run.pid = Spawn(spawn);
  run.caller->Expect("READY\r\n", 10000);
  return run;
}

// One paging of category 1 to its end: wall time, and the processor time
// and write calls of `pid` meanwhile.
struct Paging {
  double load = 0;  // one-minute load average at the start
  int screens = 0;
  double seconds = 0;
  // This and `writeCalls` are differences between two samples, not totals since the process began.
  std::int64_t cpuNs = 0;
  std::int64_t writeCalls = 0;
};

// Both samples are taken outside the timed span, so reading /proc does not count towards
// `seconds`. `atEnd` is run by ReadCategory and so falls inside it, which is why only the door's
// first paging, whose time is not used, passes one. Door and replay are driven by the same keys
// and can be compared directly.
Paging PageToTheEnd(Caller& caller, pid_t pid, const std::function<void()>& atEnd = {}) {
  Paging p;
  p.load = LoadAverage();
  const ProcSample before = SampleProcess(pid);
  const std::int64_t t0 = NowNs();
  p.screens = ReadCategory(caller, 1, 0, 15000, atEnd);
  p.seconds = static_cast<double>(NowNs() - t0) / 1e9;
  const ProcSample after = SampleProcess(pid);
  p.cpuNs = after.cpuNs - before.cpuNs;
  p.writeCalls = after.writeCalls - before.writeCalls;
  return p;
}

}  // namespace

// Pages a small and a large file, with a new door for each, and compares the peaks to show whether
// memory follows file size. With the large file it then sets the same door against a program that
// replays the very bytes the door sent, which separates the door's own work from the cost of the
// terminal and the caller.
void RunReaderMemory(const Settings& settings, Report& report) {
  // The smallest size must come first and the largest last: growth is peaks.back() less
  // peaks.front(), and the replay is recorded at sizes.back().
  std::vector<int> sizes = settings.quick ? std::vector<int>{1000, 20000}
                                          : std::vector<int>{1000, 100000};
  const int repetitions = 3;
  try {
    std::vector<std::int64_t> peaks;
    std::int64_t largestFile = 0;
    std::vector<Paging> doorRuns, replayRuns;
    for (int lines : sizes) {
      const std::string name = Format("reader-%d", lines);
      const std::string newsDir = settings.work + "/" + name + "/news";
      largestFile = LongCategory(settings, newsDir, lines);
      DoorRun door = DoorAtMenu(settings, name, newsDir);
      std::int64_t hwm = 0;
      Caller& caller = *door.caller;
      // Marks where this paging's keys begin, so that the sends made on the way to the menu stay
      // out of the recording below.
      const std::size_t firstSend = caller.SendOffsets().size();
      // A high-water mark never falls, so one reading covers the whole paging. It also covers
      // start-up and the menu, which are the same for both file sizes and cancel out in the
      // growth.
      const Paging first = PageToTheEnd(caller, door.pid, [&] { hwm = SampleProcess(door.pid).hwmKb; });
      // A paging that stopped early would show a misleadingly low peak. The floor is one screen
      // per 22 lines: 45 screens for 1,000 lines, 4,545 for 100,000.
      if (first.screens < lines / 22)
        throw Failure(Format("only %d screens shown for %d lines", first.screens, lines));
      peaks.push_back(hwm);
      if (lines == sizes.back()) {
        // What the caller received for each key of that paging, to be
        // played back one write per screen by the reference program.
        caller.Drain(200);
        // The offsets tell how much had been received when a key was sent, so the bytes between
        // two neighbours answer the first of them. With offsets 100 and 900 and 1,700 bytes
        // received in all, the records are bytes 100 to 899 and 900 to 1,699, 800 each.
        std::vector<std::size_t> cuts(caller.SendOffsets().begin() + static_cast<long>(firstSend),
                                      caller.SendOffsets().end());
        // The end of the received text closes the last screen. The drain above lets its remaining
        // bytes arrive first; without it the last record could come out short.
        cuts.push_back(caller.Received().size());
        std::string screens;
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
          const std::string screen = caller.Received().substr(cuts[k], cuts[k + 1] - cuts[k]);
          screens += std::to_string(screen.size()) + "\n" + screen;
        }
        const std::string screensPath = settings.work + "/" + name + "/screens.replay";
        WriteFile(screensPath, screens);
        ReplayRun replay = StartReplay(settings, screensPath, settings.work + "/" + name + "/replay.log");
        // Taking turns, who goes first swapping, spreads the machine's drift.
        for (int r = 0; r < repetitions; ++r) {
          // Both lists gain one entry per turn whichever goes first, so index i names two runs
          // made next to each other. The pairwise ratios below rely on this.
          if (r % 2 == 0) {
            doorRuns.push_back(PageToTheEnd(caller, door.pid));
            replayRuns.push_back(PageToTheEnd(*replay.caller, replay.pid));
          } else {
            replayRuns.push_back(PageToTheEnd(*replay.caller, replay.pid));
            doorRuns.push_back(PageToTheEnd(caller, door.pid));
          }
        }
        replay.line->HangUp();
        WaitForExit(replay.pid, 5000);
      }
      QuitAndReap(door);
    }
    // Negative growth passes too. The allowance is a twentieth of the file in KiB, but at least
    // 256: 7,300,000 bytes are 7,128 KiB and allow 356, while the quick run's 1,460,000 bytes
    // would allow only 71, so the floor of 256 applies.
    std::int64_t growth = peaks.back() - peaks.front();
    // Streaming keeps the peak flat; loading the file would add at least its size.
    bool flat = growth <= std::max<std::int64_t>(256, largestFile / 1024 / 20);
    const int screens = doorRuns.front().screens;
    // `field` picks one figure from a Paging. Figures are reduced separately, so the median time
    // and the median processor time may come from different runs.
    auto median = [](const std::vector<Paging>& runs, auto field) {
      std::vector<double> values;
      for (const Paging& p : runs) values.push_back(field(p));
      return Median(values);
    };
    const double doorSeconds = median(doorRuns, [](const Paging& p) { return p.seconds; });
    const double replaySeconds = median(replayRuns, [](const Paging& p) { return p.seconds; });
    const double doorCpuUs = median(doorRuns, [](const Paging& p) {
      return static_cast<double>(p.cpuNs) / 1000.0 / p.screens; });
    const double replayCpuUs = median(replayRuns, [](const Paging& p) {
      return static_cast<double>(p.cpuNs) / 1000.0 / p.screens; });
    const double writesPerScreen = median(doorRuns, [](const Paging& p) {
      return static_cast<double>(p.writeCalls) / p.screens; });
    // The verdict uses this ratio of the two medians; the ratios of single pairs only give the
    // range printed beside it.
    const double ratio = doorSeconds / replaySeconds;
    std::vector<double> ratios, loads;
    for (std::size_t i = 0; i < doorRuns.size(); ++i) {
      ratios.push_back(doorRuns[i].seconds / replayRuns[i].seconds);
      loads.push_back(doorRuns[i].load);
      loads.push_back(replayRuns[i].load);
    }
    report.Add({Format("reader: %d-line file paged to the end, caller answering at once", sizes.back()),
                Format("%.3f s (%.2fx; ratios %.2f-%.2f), %d screens, median of %d; load %.1f-%.1f",
                       doorSeconds, ratio, Quantile(ratios, 0), Quantile(ratios, 1), screens,
                       repetitions, Quantile(loads, 0), Quantile(loads, 1)),
                Format("the same bytes replayed one write per screen %.3f s", replaySeconds),
                "<= 1.2x", ratio <= 1.2 ? Verdict::kMet : Verdict::kMissed, ""});
    // The replay's 1 is the rule it works by, one write per screen, and not a measured value.
    report.Add({"reader: writes per screen (paging to the end)", Format("%.2f", writesPerScreen),
                "replay 1", "<= 2", writesPerScreen <= 2 ? Verdict::kMet : Verdict::kMissed, ""});
    report.Add({"reader: processor time per screen", Format("%.1f us (%.2fx)", doorCpuUs, doorCpuUs / replayCpuUs),
                Format("replay %.1f us", replayCpuUs), "<= 1.5x",
                doorCpuUs <= 1.5 * replayCpuUs ? Verdict::kMet : Verdict::kMissed, ""});
    report.Add({Format("reader memory: peak resident paging %d lines to the end", sizes.back()),
                Format("%lld KiB (%+lld KiB; file %.1f MiB)",
                       static_cast<long long>(peaks.back()), static_cast<long long>(growth),
                       static_cast<double>(largestFile) / 1048576.0),
                Format("%d lines: %lld KiB", sizes.front(), static_cast<long long>(peaks.front())),
                "no growth with file size", flat ? Verdict::kMet : Verdict::kMissed, ""});
  } catch (const Failure& f) {
    report.Fail("reader", f.what());
  }
}

// Instructions the door executes inside the reader per page, counted by
// callgrind (the same on a loaded machine as on a quiet one): the door runs
// under valgrind with counting switched on only inside ReadCategory, pages
// the 100,000-line file to its end and quits.
void RunReaderInstructions(const Settings& settings, Report& report) {
  const char* valgrind = "/usr/bin/valgrind";
  const int lines = settings.quick ? 20000 : 100000;
  try {
    // Checked before the long file is generated, so a machine without valgrind gets its reason at
    // once.
    if (!FileExists(valgrind)) throw Failure("valgrind is not installed (scripts/install-deps.sh)");
    const std::string name = "reader-instructions";
    const std::string dir = settings.work + "/" + name;
    const std::string newsDir = dir + "/news";
    LongCategory(settings, newsDir, lines);
    const std::string counts = dir + "/callgrind.out";
    const std::string config = PrepareNode(dir, 1, "COUNTED CALLER");
    // Collection starts switched off and is toggled on entering and leaving a function that
    // matches the pattern, so start-up and menu are not counted. The pattern must keep matching
    // the door's reader function, or there is no count and the check on `instructions` throws.
    DoorOptions options{config, newsDir, dir + "/door.log", false,
                        {valgrind, "--tool=callgrind", "--callgrind-out-file=" + counts,
                         "--collect-atstart=no", "--toggle-collect=gazette::ReadCategory*"}};
    DoorRun door = StartDoor(settings, options);
    AnswerProbe(*door.caller);
    PassOpeningScreen(*door.caller);
    const int screens = ReadCategory(*door.caller, 1, 0, 60000);
    Quit(*door.caller);
    // The wait is longer than QuitAndReap's 15 s because the door runs much slower under
    // callgrind, which also writes its counts at exit. That is why the file is read only after the
    // door has ended.
    PumpUntilEnded(*door.caller, door.pid, 60000);
    WaitForExit(door.pid, 1000);
    long long instructions = -1;
    // A line "totals: 240000000" gives 240,000,000, and over 4,000 screens that is 60,000 a page,
    // which just meets the target. If both kinds of line are there, the later one is taken; if
    // neither is, -1 stays and the check below throws.
    for (const std::string& line : SplitLines(ReadFile(counts))) {
      if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0)
        instructions = std::atoll(line.c_str() + line.find(':') + 1);
    }
    if (instructions <= 0 || screens <= 0) throw Failure("no instruction count in " + counts);
    const double perPage = static_cast<double>(instructions) / screens;
    report.Add({Format("reader: instructions per page inside the reader (%d-line file, callgrind)", lines),
                Format("%.1fk", perPage / 1000.0),
                Format("%lld in all for %d screens", instructions, screens), "<= 60k",
                perPage <= 60000 ? Verdict::kMet : Verdict::kMissed, ""});
  } catch (const Failure& f) {
    report.Fail("reader instructions", f.what());
  }
}

// Forks one process per node, holds them all at a pipe and releases them together onto one shared
// news folder, then judges what they left behind: result files, drop files, received archives and
// the common log. Results travel through files because a forked child's memory is its own.
void RunManyNodes(const Settings& settings, Report& report) {
  const int nodes = settings.quick ? 20 : 1000;
  try {
    const std::string dir = settings.work + "/nodes";
    const std::string newsDir = dir + "/news";
    CopyNews(settings, newsDir);
    // What one archiver run costs by itself, as the door starts it, so that
    // the children's share below can be told apart.
    double archiverCpu = 0;
    {
      const std::string scratch = dir + "/archiver-alone";
      CopyNews(settings, scratch);
      // The copied archive is removed so that the lone run starts without one.
      unlink((scratch + "/usatoday.zip").c_str());
      SpawnOptions zip;
      zip.argv = {"/bin/sh", "-c", "PKZIP -U usatoday *.usa"};
      zip.cwd = scratch;
      zip.env["PATH"] = settings.contrib + ":/usr/local/bin:/usr/bin:/bin";
      ExitRecord r = WaitForExit(Spawn(zip), 60000);
      archiverCpu = static_cast<double>(r.waitCpuUs) / 1e6;
    }
    // Every child waits on this pipe, so that all calls start together.
    int gate[2];
    if (pipe(gate) != 0) throw Failure("pipe failed");
    std::vector<pid_t> callers;
    std::vector<std::string> nodeDirs, users;
    for (int n = 1; n <= nodes; ++n) {
      nodeDirs.push_back(Format("%s/node%03d", dir.c_str(), n));
      users.push_back(Format("NODE CALLER %03d", n));
      MakeDirs(nodeDirs.back());
      // A result left by an earlier run would be taken for this run's if the child died before
      // writing its own.
      unlink((nodeDirs.back() + "/result").c_str());
    }
    for (int n = 1; n <= nodes; ++n) {
      // Empties the stdio buffers before the fork; otherwise a child would carry a copy of pending
      // text and could print it again.
      fflush(nullptr);
      pid_t pid = fork();
      if (pid < 0) throw Failure("fork failed");
      if (pid == 0) {
        // The child must drop its own copy of the write end. Nothing is ever written to the pipe:
        // read returns 0 at end of file, which comes only when no process holds the write end any
        // more. A single child that kept it open would hold back all of them.
        close(gate[1]);
        char c;
        while (read(gate[0], &c, 1) > 0) {
        }
        double started = 0;
        CallResult r = WholeCall(settings, nodeDirs[n - 1], newsDir, n, users[n - 1], &started);
        // Ten figures go on the first line and the error on the second. The format must stay in
        // step with the sscanf below, which accepts a result only when all ten were read. The
        // eighth and ninth are processor times in microseconds, so 2,500,000 ns of the door's own
        // become 2500.
        std::string line = Format("%d %lld %.3f %.3f %d %.6f %.3f %lld %lld %lld\n", r.ok ? 1 : 0,
                                  static_cast<long long>(r.hwmKb), r.exit.selfCpuSeconds,
                                  r.exit.childCpuSeconds, r.exit.exitCode, started, WallSeconds(),
                                  static_cast<long long>(r.exit.selfCpuNs / 1000),
                                  static_cast<long long>(r.exit.waitCpuUs),
                                  static_cast<long long>(r.pssKb));
        WriteFile(nodeDirs[n - 1] + "/result", line + r.error + "\n");
        // _exit leaves without running the exit handlers and destructors the child inherited from
        // its parent.
        _exit(0);
      }
      callers.push_back(pid);
    }
    close(gate[0]);
    // Read before the gate opens, so no node can start earlier than `released`, the moment
    // DropFileWrittenBack is also given.
    double released = WallSeconds();
    close(gate[1]);
    // Waiting in the order of forking is enough: the loop is through once the slowest node has
    // ended, whatever order they end in.
    for (pid_t pid : callers) {
      ExitRecord r = WaitForExit(pid, 900000);
      (void)r;
    }
    double wall = WallSeconds() - released;

    int completed = 0, writtenBack = 0, archivesValid = 0;
    std::vector<double> ownUs, withChildrenUs, pssKb;
    std::int64_t maxHwm = 0;
    std::string firstError;
    for (int n = 1; n <= nodes; ++n) {
      const std::string& nodeDir = nodeDirs[n - 1];
      int ok = 0, exitCode = -1;
      long long hwm = 0, own = 0, withChildren = 0, pss = 0;
      double self = 0, child = 0, started = 0, ended = 0;
      std::string result = FileExists(nodeDir + "/result") ? ReadFile(nodeDir + "/result") : "";
      if (std::sscanf(result.c_str(), "%d %lld %lf %lf %d %lf %lf %lld %lld %lld", &ok, &hwm, &self,
                      &child, &exitCode, &started, &ended, &own, &withChildren, &pss) == 10 && ok) {
        ++completed;
        ownUs.push_back(static_cast<double>(own));
        withChildrenUs.push_back(static_cast<double>(withChildren));
        pssKb.push_back(static_cast<double>(pss));
      } else if (firstError.empty()) {
        // Only the first failure in node order is kept. Its text is the second line of the result
        // file; a child that left no such line is shown as "no result".
        auto lines = SplitLines(result);
        firstError = Format("node %d: ", n) + (lines.size() > 1 ? lines[1] : "no result");
      }
      maxHwm = std::max<std::int64_t>(maxHwm, hwm);
      if (DropFileWrittenBack(nodeDir, users[n - 1], released)) ++writtenBack;
      if (CheckArchive(nodeDir + "/received/usatoday.zip", newsDir, nodeDir + "/unpacked").empty())
        ++archivesValid;
    }
    // usatoday.log: one intact line per call, each caller exactly once.
    std::string log = FileExists(newsDir + "/usatoday.log") ? ReadFile(newsDir + "/usatoday.log") : "";
    auto lines = SplitLines(log);
    std::map<std::string, int> seen;
    int intact = 0;
    for (const auto& line : lines) {
      std::string who;
      if (LogLineIntact(line, &who)) {
        ++intact;
        ++seen[who];
      }
    }
    int distinct = 0;
    // count() is asked first so that looking up a missing caller does not add it to the map. With
    // 1,000 nodes, one caller logged twice and another not at all give 1,000 intact lines but only
    // 998 callers seen once, and the log misses its target.
    for (const auto& u : users) distinct += seen.count(u) && seen[u] == 1 ? 1 : 0;
    const bool logOk = static_cast<int>(lines.size()) == nodes && intact == nodes && distinct == nodes &&
                 (log.empty() || log.back() == '\n');
    // This only adds a note to the usatoday.log row; the verdict does not depend on it.
    bool errorLog = FileExists(newsDir + "/WICKET.ERR");

    auto count = [&](int got) { return Format("%d of %d", got, nodes); };
    report.Add({Format("%d nodes at once: sessions completed", nodes), count(completed), "",
                "all", completed == nodes ? Verdict::kMet : Verdict::kMissed,
                firstError.empty() ? "" : "first failed session, " + firstError});
    report.Add({Format("%d nodes: drop files written back", nodes), count(writtenBack), "", "all",
                writtenBack == nodes ? Verdict::kMet : Verdict::kMissed, ""});
    report.Add({Format("%d nodes: usatoday.log", nodes),
                Format("%zu lines, %d intact, %d callers once each", lines.size(), intact, distinct),
                "", Format("%d intact lines", nodes), logOk ? Verdict::kMet : Verdict::kMissed,
                errorLog ? "WICKET.ERR appeared in the news folder" : ""});
    report.Add({Format("%d nodes: received archives valid", nodes), count(archivesValid), "", "all",
                archivesValid == nodes ? Verdict::kMet : Verdict::kMissed, ""});
    double ownTotal = 0, withChildrenTotal = 0;
    for (double us : ownUs) ownTotal += us;
    for (double us : withChildrenUs) withChildrenTotal += us;
    report.Add({Format("%d nodes: processor time per door", nodes),
                Format("%.0f us own, median (%.0f us at most); %.0f us with its children (wait4)",
                       Median(ownUs), Quantile(ownUs, 1.0), Median(withChildrenUs)),
                Format("all doors %.2f s own, %.2f s with children; one archiver run alone %.3f s",
                       ownTotal / 1e6, withChildrenTotal / 1e6, archiverCpu),
                "report", Verdict::kReported, ""});
    report.Add({Format("%d nodes: wall time, release to the last caller's end", nodes),
                Format("%.1f s", wall), "", "report", Verdict::kReported, ""});
    report.Add({Format("%d nodes: proportional memory (PSS) of a door before Q", nodes),
                Format("%.0f KiB median, %.0f KiB at most", Median(pssKb), Quantile(pssKb, 1.0)),
                "", "report", Verdict::kReported, ""});
    report.Add({Format("%d nodes: largest peak resident of one door", nodes),
                Format("%.2f MiB", static_cast<double>(maxHwm) / 1024.0), "", "<= 8 MiB",
                maxHwm > 0 && maxHwm <= 8 * 1024 ? Verdict::kMet : Verdict::kMissed, ""});
  } catch (const Failure& f) {
    report.Fail("many nodes", f.what());
  }
}

// Holds all doors open together because PSS divides a shared page among the processes that map it:
// a door alone would be charged for the whole page, one of 200 for a two-hundredth.
void RunNodeMemory(const Settings& settings, Report& report) {
  const int nodes = settings.quick ? 20 : 200;
  try {
    const std::string dir = settings.work + "/memory";
    const std::string newsDir = dir + "/news";
    CopyNews(settings, newsDir);
    std::vector<DoorRun> doors;
    // Sized in advance, so adding a door does not move the ones already started.
    doors.reserve(static_cast<std::size_t>(nodes));
    // Each door is answered its terminal probe as it starts (it waits two
    // seconds for the answer); then all are taken to the menu.
    for (int n = 1; n <= nodes; ++n) {
      const std::string nodeDir = Format("%s/node%03d", dir.c_str(), n);
      const std::string config = PrepareNode(nodeDir, n, Format("MEMORY CALLER %03d", n));
      doors.push_back(StartDoor(settings, {config, newsDir, nodeDir + "/door.log", false, {}}));
      AnswerProbe(*doors.back().caller);
    }
    for (DoorRun& door : doors) PassOpeningScreen(*door.caller);
    for (DoorRun& door : doors) door.caller->Drain(20);
    // Idle, as a node at the menu is most of the time: every door has been
    // through a whole wait of its input loop (to the next second) with no key.
    SleepMs(2500);
    std::vector<double> pss, rss;
    for (DoorRun& door : doors) {
      const ProcSample sample = SampleProcess(door.pid);
      if (!sample.valid || sample.pssKb == 0) throw Failure("no memory figures for a door");
      pss.push_back(static_cast<double>(sample.pssKb));
      rss.push_back(static_cast<double>(sample.rssKb));
    }
    // Where the private pages of the door with the median PSS are.
    std::vector<double> sorted = pss;
    // Works on a copy, since an index into `pss` must go on naming the same door in `doors`. For
    // 200 doors sorted[100] is the 101st smallest, a figure some door really has, so the search
    // below finds it; among equals the first door is taken.
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const auto median = std::find(pss.begin(), pss.end(), sorted[sorted.size() / 2]) - pss.begin();
    std::string byMapping;
    std::int64_t privateKb = 0;
    for (const PrivateMapping& m : PrivateDirtyByMapping(doors[static_cast<std::size_t>(median)].pid)) {
      byMapping += Format("%s%s %lld", byMapping.empty() ? "" : ", ", m.name.c_str(),
                          static_cast<long long>(m.kb));
      privateKb += m.kb;
    }
    // Q goes to all doors before the first is waited for, so they end side by side and their waits
    // do not add up.
    for (DoorRun& door : doors) Quit(*door.caller);
    int ended = 0;
    for (DoorRun& door : doors) {
      PumpUntilEnded(*door.caller, door.pid, 15000);
      ended += WaitForExit(door.pid, 1000).exitCode == 0 ? 1 : 0;
    }
    const double mean = [&] {
      double sum = 0;
      for (double v : pss) sum += v;
      return sum / static_cast<double>(pss.size());
    }();
    // The target needs both a median within 160 KiB and an exit code of 0 from all doors; if some
    // fell short, the note says how many ended properly.
    report.Add({Format("memory per node, %d doors at the menu: proportional (PSS)", nodes),
                Format("%.0f KiB median, %.0f KiB mean, %.0f KiB at most", Median(pss), mean,
                       Quantile(pss, 1.0)),
                Format("resident (RSS) %.0f KiB median", Median(rss)), "<= 160 KiB (median)",
                Median(pss) <= 160 && ended == nodes ? Verdict::kMet : Verdict::kMissed,
                ended == nodes ? "" : Format("%d of %d doors ended with 0 after Q", ended, nodes)});
    report.Add({"memory per node: private dirty pages of the median door, by mapping (KiB)",
                Format("%lld KiB in all", static_cast<long long>(privateKb)), byMapping, "report",
                Verdict::kReported, ""});
  } catch (const Failure& f) {
    report.Fail("memory per node", f.what());
  }
}

}  // namespace bench
