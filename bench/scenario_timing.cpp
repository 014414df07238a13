// Idle cost, key-to-echo latency and start-up: the figures where time and
// the OS's accounting are what is measured.
#include <signal.h>

#include <algorithm>

#include "common.h"
#include "proc_stats.h"
#include "scenarios.h"

namespace bench {
namespace {

// Takes cpuNs when it is above 0 and the tick-based figure otherwise. The scenarios subtract two
// results for one process, so what it used before the first sample drops out.
std::int64_t CpuNs(const ProcSample& s) { return s.cpuNs > 0 ? s.cpuNs : s.cpuTicksNs; }

// The echo program on a pseudo-terminal of its own, ready to echo.
struct EchoRun {
  // Has to outlive `caller`, which uses its master side; being declared first, it is destroyed
  // after it.
  std::unique_ptr<Pty> line;
  std::unique_ptr<Caller> caller;
  pid_t pid = -1;
};

// Returns only after READY has arrived, so the program's start-up is in neither the idle nor the
// latency figures.
EchoRun StartEcho(const Settings& settings, const std::string& logPath) {
  EchoRun run;
  run.line = std::make_unique<Pty>();
  run.caller = std::make_unique<Caller>(run.line->Master(), "echo");
  SpawnOptions spawn;
  spawn.argv = {settings.echo, run.line->SlavePath()};
  spawn.outputPath = logPath;
  run.pid = Spawn(spawn);
  run.caller->Expect("READY\r\n", 10000);
  return run;
}

// Hanging up the line is what tells the echo program to end; it is sent no quit key.
void StopEcho(EchoRun& run) {
  run.line->HangUp();
  WaitForExit(run.pid, 5000);
}

}  // namespace

// Samples the door and the echo program around one shared sleep, so both are measured under the
// same machine load. The echo program is the reference for a process that merely waits on a
// terminal.
void RunIdle(const Settings& settings, Report& report) {
  const int seconds = settings.quick ? 10 : 60;
  try {
    CopyNews(settings, settings.work + "/idle/news");
    DoorRun door = DoorAtMenu(settings, "idle", settings.work + "/idle/news");
    EchoRun echo = StartEcho(settings, settings.work + "/idle/echo.log");
    // Output still on its way is taken in before the first sample, so that drawing the menu is not
    // charged to idling.
    door.caller->Drain(300);
    ProcSample d0 = SampleProcess(door.pid), e0 = SampleProcess(echo.pid);
    std::int64_t t0 = NowNs();
    const double loadBefore = LoadAverage();
    SleepMs(seconds * 1000L);
    const double loadAfter = LoadAverage();
    ProcSample d1 = SampleProcess(door.pid), e1 = SampleProcess(echo.pid);
    double elapsed = static_cast<double>(NowNs() - t0) / 1e9;
    // On Linux an ended process that has not been reaped keeps its /proc entry, so a valid sample
    // alone does not prove that the door is still running.
    if (!d1.valid || HasEnded(door.pid))
      throw Failure("the door ended while idle at the menu");
    // Divides by the measured span, as a sleep can run over its nominal length. 6 ms of processor
    // time in 60 s gives 0.01 %, the most the target allows.
    double cpu = static_cast<double>(CpuNs(d1) - CpuNs(d0)) / (elapsed * 1e9) * 100;
    double echoCpu = static_cast<double>(CpuNs(e1) - CpuNs(e0)) / (elapsed * 1e9) * 100;
    // Context switches stand in for wake-ups: 60 of both kinds together over 60 s make 1 /s.
    double wake = static_cast<double>((d1.voluntary + d1.involuntary) -
                                      (d0.voluntary + d0.involuntary)) / elapsed;
    double echoWake = static_cast<double>((e1.voluntary + e1.involuntary) -
                                          (e0.voluntary + e0.involuntary)) / elapsed;
    report.Add({Format("idle at the menu, %d s: processor", seconds),
                Format("%.4f %% of one core (load %.1f-%.1f)", cpu, std::min(loadBefore, loadAfter),
                       std::max(loadBefore, loadAfter)),
                Format("echo program %.4f %%", echoCpu),
                "<= 0.01 %", cpu <= 0.01 ? Verdict::kMet : Verdict::kMissed, ""});
    report.Add({Format("idle at the menu, %d s: wake-ups", seconds),
                Format("%.2f /s (%lld voluntary, %lld involuntary)", wake,
                       static_cast<long long>(d1.voluntary - d0.voluntary),
                       static_cast<long long>(d1.involuntary - d0.involuntary)),
                Format("echo program %.2f /s", echoWake), "<= 1 /s",
                wake <= 1 ? Verdict::kMet : Verdict::kMissed, ""});
    StopEcho(echo);
    QuitAndReap(door);
  } catch (const Failure& f) {
    report.Fail("idle cost", f.what());
  }
}

void RunLatency(const Settings& settings, Report& report) {
  const int keys = settings.quick ? 200 : 1000;
  // Letters that never occur inside the door's escape sequences, so that
  // seeing one on the line means its echo has arrived.
  static const std::string letters = "abcdeghijklnopqstuvwxyz";
  try {
    CopyNews(settings, settings.work + "/latency/news");
    DoorRun door = DoorAtMenu(settings, "latency", settings.work + "/latency/news");
    EchoRun echo = StartEcho(settings, settings.work + "/latency/echo.log");
    door.caller->Drain(200);
    std::vector<double> doorUs, echoUs;
    const double loadBefore = LoadAverage();
    ProcSample d0 = SampleProcess(door.pid), e0 = SampleProcess(echo.pid);
    // Blocks of 50 letters then 50 backspaces keep the answer inside one
    // screen line; every key is one measurement.
    for (int i = 0; i < keys; ++i) {
      // Keys 0 to 49 are letters and 50 to 99 backspaces, so the line is empty again after 100
      // keys. Both key counts, 200 and 1000, are multiples of 100, which leaves nothing typed when
      // QuitAndReap sends Q.
      bool backspace = (i / 50) % 2 == 1;
      std::string key = backspace ? "\b" : std::string(1, letters[i % letters.size()]);
      // The door wipes a character by stepping back, writing a space and stepping back again,
      // while the echo program returns the bare byte. Each side is therefore timed to the end of
      // its own answer.
      std::string doorEcho = backspace ? "\b \b" : key;
      // The clock runs from before the send until the expected text has been matched. An echo that
      // does not come within 5 s ends the whole scenario through Expect.
      auto measure = [](Caller& c, const std::string& k, const std::string& expect) {
        std::int64_t t0 = NowNs();
        c.Send(k);
        c.Expect(expect, 5000);
        return static_cast<double>(NowNs() - t0) / 1000.0;
      };
      // Taking turns, and swapping who goes first, spreads any drift of the
      // machine evenly over both.
      if (i % 2 == 0) {
        doorUs.push_back(measure(*door.caller, key, doorEcho));
        echoUs.push_back(measure(*echo.caller, key, key));
      } else {
        echoUs.push_back(measure(*echo.caller, key, key));
        doorUs.push_back(measure(*door.caller, key, doorEcho));
      }
    }
    ProcSample d1 = SampleProcess(door.pid), e1 = SampleProcess(echo.pid);
    // Processor time per key says how much of the latency is the door's own
    // work, which the machine's noise does not blur.
    double doorCpu = static_cast<double>(CpuNs(d1) - CpuNs(d0)) / keys / 1000.0;
    double echoCpu = static_cast<double>(CpuNs(e1) - CpuNs(e0)) / keys / 1000.0;
    double dMed = Median(doorUs), dP99 = Quantile(doorUs, 0.99);
    double eMed = Median(echoUs), eP99 = Quantile(echoUs, 0.99);
    // The spread: the ratio of the medians in each block of 100 keys.
    std::vector<double> blockRatios;
    // A block of 100 holds 50 letters and 50 backspaces, so the medians compare the same mix of
    // keys. 1000 keys make ten blocks and 200 make two; both lists have one entry per key, so the
    // same range fits either.
    for (std::size_t at = 0; at + 100 <= doorUs.size(); at += 100) {
      std::vector<double> d(doorUs.begin() + static_cast<long>(at), doorUs.begin() + static_cast<long>(at + 100));
      std::vector<double> e(echoUs.begin() + static_cast<long>(at), echoUs.begin() + static_cast<long>(at + 100));
      blockRatios.push_back(Median(d) / Median(e));
    }
    const std::string spread = Format("; blocks of 100 keys %.2f-%.2fx; load %.1f-%.1f",
                                      Quantile(blockRatios, 0), Quantile(blockRatios, 1),
                                      std::min(loadBefore, LoadAverage()), std::max(loadBefore, LoadAverage()));
    report.Add({Format("key-to-echo latency, %d keys: median", keys),
                Format("%.1f us (%.2fx%s)", dMed, dMed / eMed, spread.c_str()), Format("echo program %.1f us", eMed),
                "<= 1.05x", dMed / eMed <= 1.05 ? Verdict::kMet : Verdict::kMissed, ""});
    report.Add({Format("key-to-echo latency, %d keys: p99", keys),
                Format("%.1f us (%.2fx)", dP99, dP99 / eP99), Format("echo program %.1f us", eP99),
                "<= 1.3x", dP99 / eP99 <= 1.3 ? Verdict::kMet : Verdict::kMissed, ""});
    report.Add({"key-to-echo: processor time per key", Format("%.1f us", doorCpu),
                Format("echo program %.1f us", echoCpu), "report", Verdict::kReported, ""});
    StopEcho(echo);
    QuitAndReap(door);
  } catch (const Failure& f) {
    report.Fail("key-to-echo latency", f.what());
  }
}

// /bin/true is timed from spawn to exit, as the price of starting a process at all, and the door
// from spawn to its first terminal probe. Who goes first alternates, so drift of the machine falls
// on both.
void RunStartup(const Settings& settings, Report& report) {
  const int runs = settings.quick ? 5 : 20;
  try {
    const std::string dir = settings.work + "/startup";
    CopyNews(settings, dir + "/news");
    const std::string config = PrepareNode(dir, 1, "START UP");
    std::vector<double> doorMs, trueMs;
    auto runTrue = [&] {
      SpawnOptions spawn;
      spawn.argv = {"/bin/true"};
      std::int64_t t0 = NowNs();
      pid_t pid = Spawn(spawn);
      WaitForExit(pid, 5000);
      trueMs.push_back(static_cast<double>(NowNs() - t0) / 1e6);
    };
    auto runDoor = [&] {
      DoorOptions options{config, dir + "/news", dir + "/door.log", false, {}};
      std::int64_t t0 = NowNs();
      DoorRun run = StartDoor(settings, options);
      // ESC [6n asks the terminal for its cursor position. It is left unanswered here, since the
      // clock stops when the request arrives.
      run.caller->Expect("\x1b[6n", 10000);
      doorMs.push_back(static_cast<double>(NowNs() - t0) / 1e6);
      // A host's SIGTERM is a lost carrier: the door writes back and ends.
      kill(run.pid, SIGTERM);
      // Reading goes on until the door has ended, so unread output cannot block it, and it is
      // reaped before the next run is timed.
      PumpUntilEnded(*run.caller, run.pid, 5000);
      WaitForExit(run.pid, 1000);
    };
    for (int i = 0; i < runs; ++i) {
      if (i % 2 == 0) {
        runTrue();
        runDoor();
      } else {
        runDoor();
        runTrue();
      }
    }
    double d = Median(doorMs), t = Median(trueMs);
    // Entry i of both lists comes from the same turn of the loop, so a pair was measured close
    // together in time. These ratios give only the range; the main figure is the ratio of the
    // medians.
    std::vector<double> pairRatios;
    for (std::size_t i = 0; i < doorMs.size() && i < trueMs.size(); ++i) pairRatios.push_back(doorMs[i] / trueMs[i]);
    report.Add({Format("start-up to the terminal probe, median of %d", runs),
                Format("%.2f ms (%.1fx; pairs %.1f-%.1fx; load %.1f)", d, d / t, Quantile(pairRatios, 0),
                       Quantile(pairRatios, 1), LoadAverage()),
                Format("/bin/true %.2f ms", t), "report",
                Verdict::kReported, ""});
  } catch (const Failure& f) {
    report.Fail("start-up", f.what());
  }
}

}  // namespace bench
