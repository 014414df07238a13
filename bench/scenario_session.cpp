// Whole calls: one session's memory, paging a very large category, and many
// nodes at once in one folder of news.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>

#include "common.h"
#include "proc_stats.h"
#include "scenarios.h"

namespace bench {

void CopyNews(const Settings& settings, const std::string& dir) {
  MakeDirs(dir);
  for (const auto& name : ListFiles(dir)) unlink((dir + "/" + name).c_str());
  for (const auto& name : ListFiles(settings.news)) CopyFile(settings.news + "/" + name, dir + "/" + name);
}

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
  bool ok = false;
  std::string error;
  std::int64_t hwmKb = 0;
  ExitRecord exit;
};

CallResult WholeCall(const Settings& settings, const std::string& nodeDir, const std::string& newsDir,
                     int node, const std::string& userName, double* startedAt = nullptr) {
  CallResult result;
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
    result.hwmKb = SampleProcess(run.pid).hwmKb;
    result.exit = QuitAndReap(run);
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
  // "NAME,MM-DD-YYYY,HH:MM,usatoday.zip,dsz port 1 pB4096 ha bo z pb1 sz -r -m usatoday.zip"\r
  static const std::string tail =
      ",usatoday.zip,dsz port 1 pB4096 ha bo z pb1 sz -r -m usatoday.zip\"\r";
  if (line.size() < tail.size() + 20 || line[0] != '"') return false;
  if (line.compare(line.size() - tail.size(), tail.size(), tail) != 0) return false;
  std::string body = line.substr(1, line.size() - tail.size() - 1);  // NAME,date,time
  if (body.size() < 18) return false;
  std::string stamp = body.substr(body.size() - 17);  // ,MM-DD-YYYY,HH:MM
  const char* shape = ",99-99-9999,99:99";
  for (int i = 0; i < 17; ++i) {
    if (shape[i] == '9' ? !std::isdigit(static_cast<unsigned char>(stamp[i])) : stamp[i] != shape[i])
      return false;
  }
  *who = body.substr(0, body.size() - 17);
  return true;
}

}  // namespace

void RunSession(const Settings& settings, Report& report) {
  try {
    const std::string dir = settings.work + "/session";
    CopyNews(settings, dir + "/news");
    CallResult call = WholeCall(settings, dir + "/node", dir + "/news", 1, "SESSION CALLER");
    if (!call.ok) throw Failure(call.error);
    std::string problem = CheckArchive(dir + "/node/received/usatoday.zip", dir + "/news",
                                       dir + "/node/unpacked");
    if (!problem.empty()) throw Failure("received archive: " + problem);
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

void RunReaderMemory(const Settings& settings, Report& report) {
  std::vector<int> sizes = settings.quick ? std::vector<int>{1000, 20000}
                                          : std::vector<int>{1000, 100000};
  try {
    std::vector<std::int64_t> peaks;
    std::vector<double> pagesPerSecond;
    std::int64_t largestFile = 0;
    for (int lines : sizes) {
      const std::string name = Format("reader-%d", lines);
      const std::string newsDir = settings.work + "/" + name + "/news";
      CopyNews(settings, newsDir);
      std::string text;
      for (int i = 1; i <= lines; ++i)
        text += Format("%06d  The long category goes on: markets, weather and the day's talk.\r\n", i);
      unlink((newsDir + "/legal.usa").c_str());
      WriteFile(newsDir + "/legal.usa", text);
      largestFile = static_cast<std::int64_t>(text.size());
      DoorRun door = DoorAtMenu(settings, name, newsDir);
      std::int64_t hwm = 0;
      std::int64_t t0 = NowNs();
      int pages = ReadCategory(*door.caller, 1, 0, 15000,
                               [&] { hwm = SampleProcess(door.pid).hwmKb; });
      pagesPerSecond.push_back(pages / (static_cast<double>(NowNs() - t0) / 1e9));
      if (pages < lines / 22) throw Failure(Format("only %d screens shown for %d lines", pages, lines));
      peaks.push_back(hwm);
      QuitAndReap(door);
    }
    std::int64_t growth = peaks.back() - peaks.front();
    // Streaming keeps the peak flat; loading the file would add at least its size.
    bool flat = growth <= std::max<std::int64_t>(256, largestFile / 1024 / 20);
    report.Add({Format("reader memory: peak resident paging %d lines to the end", sizes.back()),
                Format("%lld KiB (%+lld KiB; file %.1f MiB; %.0f screens/s)",
                       static_cast<long long>(peaks.back()), static_cast<long long>(growth),
                       static_cast<double>(largestFile) / 1048576.0, pagesPerSecond.back()),
                Format("%d lines: %lld KiB", sizes.front(), static_cast<long long>(peaks.front())),
                "no growth with file size", flat ? Verdict::kMet : Verdict::kMissed, ""});
  } catch (const Failure& f) {
    report.Fail("reader memory", f.what());
  }
}

void RunManyNodes(const Settings& settings, Report& report) {
  const int nodes = settings.quick ? 20 : 200;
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
      unlink((scratch + "/usatoday.zip").c_str());
      SpawnOptions zip;
      zip.argv = {"/bin/sh", "-c", "PKZIP -U usatoday *.usa"};
      zip.cwd = scratch;
      zip.env["PATH"] = settings.contrib + ":/usr/local/bin:/usr/bin:/bin";
      ExitRecord r = WaitForExit(Spawn(zip), 60000);
      archiverCpu = r.selfCpuSeconds + r.childCpuSeconds;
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
      unlink((nodeDirs.back() + "/result").c_str());
    }
    for (int n = 1; n <= nodes; ++n) {
      fflush(nullptr);
      pid_t pid = fork();
      if (pid < 0) throw Failure("fork failed");
      if (pid == 0) {
        close(gate[1]);
        char c;
        while (read(gate[0], &c, 1) > 0) {
        }
        double started = 0;
        CallResult r = WholeCall(settings, nodeDirs[n - 1], newsDir, n, users[n - 1], &started);
        std::string line = Format("%d %lld %.3f %.3f %d %.6f %.3f\n", r.ok ? 1 : 0,
                                  static_cast<long long>(r.hwmKb), r.exit.selfCpuSeconds,
                                  r.exit.childCpuSeconds, r.exit.exitCode, started, WallSeconds());
        WriteFile(nodeDirs[n - 1] + "/result", line + r.error + "\n");
        _exit(0);
      }
      callers.push_back(pid);
    }
    close(gate[0]);
    double released = WallSeconds();
    close(gate[1]);
    for (pid_t pid : callers) {
      ExitRecord r = WaitForExit(pid, 900000);
      (void)r;
    }
    double wall = WallSeconds() - released;

    int completed = 0, writtenBack = 0, archivesValid = 0;
    double selfCpu = 0, childCpu = 0;
    std::int64_t maxHwm = 0;
    std::string firstError;
    for (int n = 1; n <= nodes; ++n) {
      const std::string& nodeDir = nodeDirs[n - 1];
      int ok = 0, exitCode = -1;
      long long hwm = 0;
      double self = 0, child = 0, started = 0, ended = 0;
      std::string result = FileExists(nodeDir + "/result") ? ReadFile(nodeDir + "/result") : "";
      if (std::sscanf(result.c_str(), "%d %lld %lf %lf %d %lf %lf", &ok, &hwm, &self, &child,
                      &exitCode, &started, &ended) == 7 && ok) {
        ++completed;
      } else if (firstError.empty()) {
        auto lines = SplitLines(result);
        firstError = Format("node %d: ", n) + (lines.size() > 1 ? lines[1] : "no result");
      }
      selfCpu += self;
      childCpu += child;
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
    for (const auto& u : users) distinct += seen.count(u) && seen[u] == 1 ? 1 : 0;
    bool logOk = static_cast<int>(lines.size()) == nodes && intact == nodes && distinct == nodes &&
                 (log.empty() || log.back() == '\n');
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
    report.Add({Format("%d nodes: processor time, all doors", nodes),
                Format("%.2f s doors + %.2f s their children (archiver, sender)", selfCpu, childCpu),
                Format("wall %.1f s; one archiver run alone %.2f s", wall, archiverCpu), "report",
                Verdict::kReported, ""});
    report.Add({Format("%d nodes: largest peak resident of one door", nodes),
                Format("%.2f MiB", static_cast<double>(maxHwm) / 1024.0), "", "<= 8 MiB",
                maxHwm > 0 && maxHwm <= 8 * 1024 ? Verdict::kMet : Verdict::kMissed, ""});
  } catch (const Failure& f) {
    report.Fail("many nodes", f.what());
  }
}

}  // namespace bench
