// What reaches the caller and the sysop per screen: bytes, system calls and
// whether each piece of output goes out in one write.
#include <algorithm>
#include <limits>

#include "common.h"
#include "proc_stats.h"
#include "scenarios.h"
#include "screens.h"
#include "syscall_trace.h"

namespace bench {
namespace {

// One step of the scripted call. It has no end of its own: it lasts until the next phase's
// wallStart and offset, so the list must stay in call order and needs a closing entry.
struct Phase {
  std::string name;
  double wallStart = 0;
  std::size_t offset = 0;  // where its bytes begin in what the caller received
  bool ansi = true;
  std::string mustContain;  // bytes the screen must hold exactly, if any
  std::string mustContainWhat;
};

const char* kStrace = "/usr/bin/strace";

// Drops a trailing carriage return from each line and returns fewer than `count` lines when the
// file is shorter.
std::vector<std::string> FirstLines(const std::string& path, std::size_t count) {
  std::vector<std::string> lines;
  for (auto line : SplitLines(ReadFile(path))) {
    if (lines.size() == count) break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

// Plays one call under strace, noting at each step the time and how many bytes had arrived. Once
// the door has ended, those marks cut both the received bytes and the traced writes into screens,
// and each screen becomes one row. Rows are added only after the call, so a step that fails leaves
// a single failed row.
void RunOutput(const Settings& settings, Report& report) {
  try {
    if (!FileExists(kStrace)) throw Failure("strace is not installed (scripts/install-deps.sh)");
    const std::string dir = settings.work + "/output";
    CopyNews(settings, dir + "/news");
    const std::string config = PrepareNode(dir, 1, "OUTPUT CALLER");
    const std::string trace = dir + "/trace.txt";
    // The -ttt option stamps calls with wall-clock seconds, which can be compared with
    // WallSeconds(). With -s 0 the data itself is left out, as only sizes matter. Opens, dups and
    // closes are traced too, because a write shows just a descriptor number and not the device
    // behind it.
    DoorOptions options{config, dir + "/news", dir + "/door.log", false,
                        {kStrace, "-f", "-qq", "-ttt", "-s", "0", "-o", trace, "-e",
                         "trace=write,writev,pwrite64,pwritev,sendto,sendmsg,openat,open,close,"
                         "dup,dup2,dup3,fcntl,poll,ppoll",
                         "-e", "signal=none"}};
    std::vector<Phase> phases;
    // Entered before the door starts, so that its very first write falls inside this phase.
    phases.push_back({"terminal probe", WallSeconds(), 0, true, "\x1b[6n", "the probe"});
    DoorRun run = StartDoor(settings, options);
    Caller& caller = *run.caller;
    // Call this before the Send that triggers the new screen. Draining first lets the last bytes
    // of the previous screen arrive, so they are not counted in the new one.
    auto begin = [&](std::string name, bool ansi, std::string must = "", std::string what = "") {
      caller.Drain(300);
      phases.push_back({std::move(name), WallSeconds(), caller.Received().size(), ansi,
                        std::move(must), std::move(what)});
    };
    caller.Expect("\x1b[6n", 20000);
    begin("opening screen", true,
          "\x1b[9;26f\x1b[1;37;40mBrought to you by Sam Sysop\x1b[0m\x1b[10;31f\x1b[1;36;40m"
          "Sysop of Bench BBS\x1b[0m",
          "the greeting");
    // The answer to the cursor position query ESC[6n: row 12, column 40. The opening screen
    // follows it.
    caller.Send("\x1b[12;40R");
    caller.Expect("to Continue", 20000);
    begin("menu, box layout (after the greeting)", true, ExpectedMenu(true), "the box menu");
    caller.Send("\r");
    caller.Expect("Your Selection? ");
    begin("menu, plain layout (G)", false, ExpectedMenu(false), "the plain menu");
    caller.Send("G\r");
    caller.Expect("Your Selection? ");
    begin("menu, box layout (G again)", true, ExpectedMenu(true), "the box menu");
    caller.Send("G\r");
    caller.Expect("Your Selection? ");
    // The expected page is built from the sample file itself, so the check follows any change in
    // the news text.
    begin("reader, first screen (13)", true,
          ExpectedReaderPage(FirstLines(dir + "/news/news.usa", 22)), "the first 22 lines");
    caller.Send("13\r");
    caller.Expect("to Exit");
    begin("reader, next screen (Enter)", true);
    caller.Send("\r");
    caller.Expect("to Exit");
    begin("back to the menu (E)", true);
    caller.Send("E");
    caller.Expect("Your Selection? ");
    begin("farewell (Q)", true);
    caller.Send("Q\r");
    // Reading goes on until the end, since a full pseudo-terminal buffer would block the door in a
    // write. WaitForExit then mainly has to reap it.
    PumpUntilEnded(caller, run.pid, 15000);
    ExitRecord done = WaitForExit(run.pid, 1000);
    if (!done.exited) throw Failure("the door did not end after Q");
    // The closing entry: it gives the farewell an end in time and in bytes, and the loop below
    // stops before it.
    phases.push_back({"", std::numeric_limits<double>::max(), caller.Received().size(), true, "", ""});

    std::size_t otherWrites = 0;
    auto writes = WritesToDevice(trace, run.line->SlavePath(), &otherWrites);
    // Without this check an empty trace would pass, as zero writes break none of the limits.
    if (writes.empty()) throw Failure("no writes to " + run.line->SlavePath() + " in the trace");
    const std::vector<double> waits = WaitsIn(trace);
    const std::string& all = caller.Received();
    for (std::size_t i = 0; i + 1 < phases.size(); ++i) {
      const Phase& ph = phases[i];
      // With offsets 40 and 700 the screen is the 660 bytes from 40 to 699.
      std::string bytes = all.substr(ph.offset, phases[i + 1].offset - ph.offset);
      std::vector<std::size_t> sizes;
      std::size_t zero = 0;
      long long traced = 0;
      // Writes between two waits form one burst; a burst may take one write,
      // and one more for every 4 KiB it carries.
      std::size_t bursts = 0, overfull = 0, burstWrites = 0;
      long long burstBytes = 0;
      std::size_t nextWait = 0;
      double lastTime = 0;
      // Does nothing when no write is pending, so several waits in a row count once. A burst of
      // 5000 bytes may take 1 + 5000 / 4096 = 2 writes; a third makes it overfull.
      auto closeBurst = [&] {
        if (burstWrites == 0) return;
        ++bursts;
        if (burstWrites > 1 + static_cast<std::size_t>(burstBytes / 4096)) ++overfull;
        burstWrites = 0;
        burstBytes = 0;
      };
      for (const auto& w : writes) {
        // The start belongs to the phase and the end to the next one, so no write is counted
        // twice.
        if (w.time < ph.wallStart || w.time >= phases[i + 1].wallStart) continue;
        // Both lists have to be in time order. Waits up to this write are used up, and one later
        // than the previous write ends the burst: writes at 1.0 and 1.1, a wait at 1.2 and a write
        // at 1.3 make bursts of two and one.
        while (nextWait < waits.size() && waits[nextWait] <= w.time) {
          if (waits[nextWait] > lastTime) closeBurst();
          ++nextWait;
        }
        lastTime = w.time;
        ++burstWrites;
        burstBytes += w.bytes;
        // Writes that carried nothing are counted apart; they fail the row on their own and stay
        // out of the sizes given to Align.
        if (w.bytes <= 0) ++zero;
        else sizes.push_back(static_cast<std::size_t>(w.bytes));
        traced += w.bytes;
      }
      // No further write follows to close the last burst, so it is closed here.
      closeBurst();
      // Kept for a look when a figure is off: the bytes and the write sizes.
      std::string sizeList;
      for (auto n : sizes) sizeList += std::to_string(n) + "\n";
      WriteFile(Format("%s/screen-%zu.bytes", dir.c_str(), i), bytes);
      WriteFile(Format("%s/screen-%zu.writes", dir.c_str(), i), sizeList);
      const std::size_t writeCount = sizes.size() + zero;
      std::string figure = Format("%zu bytes, %zu writes", bytes.size(), writeCount);
      if (zero) figure += Format(" (%zu of 0 bytes)", zero);
      // True when the name starts with "reader". Those screens are judged by their total of
      // writes, the others burst by burst, so renaming a phase can change its rule.
      const bool readerPage = ph.name.rfind("reader", 0) == 0;
      std::string reference;
      std::string target = readerPage ? "<= 2 writes" : "1 write per wait (+1 per 4 KiB)";
      std::string note;
      if (ph.ansi) {
        reference = Format("%zu pieces sent", Align(bytes, sizes).units);
      } else if (i + 2 < phases.size()) {
        // The plain menu has no markers to count its pieces by; it has the
        // box menu's pieces (measured in the next phase) but for the D and Q
        // markers, which it sends as one piece each instead of three, and
        // the empty texts, which have no bytes for a plain caller.
        const Phase& next = phases[i + 1];
        // The next phase must itself have an end, which is why the closing entry is ruled out by
        // the i + 2 test.
        std::string nextBytes = all.substr(next.offset, phases[i + 2].offset - next.offset);
        // Two markers sent as one piece instead of three save 2 x 2 = 4: a box menu of 30 pieces
        // with 3 empty texts leaves 23.
        reference = Format("%zu pieces sent",
                           AnsiUnitStarts(nextBytes).size() - 4 - EmptyTextUnits(nextBytes));
      }
      reference += Format("; %zu waits", bursts);
      bool good = zero == 0 && (readerPage ? writeCount <= 2 : overfull == 0);
      Verdict verdict = good ? Verdict::kMet : Verdict::kMissed;
      if (!good)
        note = Format("%s: %zu writes in %zu bursts between waits, %zu with more writes than "
                      "their size needs, %zu empty", ph.name.c_str(), writeCount, bursts, overfull,
                      zero);
      // A difference between received and traced bytes is only noted; it does not change the
      // verdict.
      if (static_cast<long long>(bytes.size()) != traced) {
        note += (note.empty() ? "" : "; ") +
                Format("%s: the caller received %zu bytes, the trace shows %lld written",
                       ph.name.c_str(), bytes.size(), traced);
      }
      if (!ph.mustContain.empty()) {
        // The expected bytes may stand anywhere in the screen, with other output before or after
        // them.
        bool exact = bytes.find(ph.mustContain) != std::string::npos;
        figure += exact ? "; " + ph.mustContainWhat + " exact" : "; " + ph.mustContainWhat + " DIFFERS";
        if (!exact) {
          verdict = Verdict::kMissed;
          // Where the received bytes first part from the expected ones.
          std::string probe = ph.mustContain.substr(0, 12);
          // The first 12 expected bytes locate the screen's start. If even they are missing there
          // is no point to compare from, and the note says just that.
          std::size_t at = bytes.find(probe);
          std::string detail = "its start not found";
          if (at != std::string::npos) {
            std::size_t k = 0;
            while (k < ph.mustContain.size() && at + k < bytes.size() &&
                   bytes[at + k] == ph.mustContain[k])
              ++k;
            // Shows up to 60 bytes of each side, starting 20 before the difference: for k = 50
            // from byte 30, for k = 15 from byte 0.
            detail = Format("differs at byte %zu: expected %s, received %s", k,
                            Printable(ph.mustContain.substr(k > 20 ? k - 20 : 0, 60)).c_str(),
                            Printable(bytes.substr(at + (k > 20 ? k - 20 : 0), 60)).c_str());
          }
          note += (note.empty() ? "" : "; ") + ph.name + ": " + ph.mustContainWhat + " " + detail;
        }
      }
      report.Add({"output: " + ph.name, figure, reference, target, verdict, note});
    }
    // Left out when there are none. These writes went to something other than the caller's line
    // and carry no target.
    if (otherWrites > 0)
      report.Add({"output: writes elsewhere (logs, files)", Format("%zu writes", otherWrites), "",
                  "report", Verdict::kReported, ""});
  } catch (const Failure& f) {
    report.Fail("output per screen", f.what());
  }
}

// Plays a call with the local screen on a second pseudo-terminal and measures what that screen
// receives: bytes for the menu and for each echoed key, and, from the trace, writes per wait.
void RunConsole(const Settings& settings, Report& report) {
  try {
    CopyNews(settings, settings.work + "/console/news");
    const std::string dir = settings.work + "/console";
    const std::string config = PrepareNode(dir, 1, "CONSOLE CALLER");
    const std::string trace = dir + "/trace.txt";
    // strace is optional here: without it the byte figures are still reported and only the row
    // about writes is missing.
    const bool traced = FileExists(kStrace);
    DoorOptions options{config, dir + "/news", dir + "/door.log", true, {}};
    if (traced) {
      options.wrapper = {kStrace, "-f", "-qq", "-ttt", "-s", "0", "-o", trace, "-e",
                         "trace=write,writev,openat,open,close,dup,dup2,dup3,fcntl,poll,ppoll",
                         "-e", "signal=none"};
    }
    DoorRun run = StartDoor(settings, options);
    Caller& line = *run.caller;
    Caller& console = *run.consoleReader;
    // From here on the script drives and drains only the line, yet it measures what the console
    // received, so the two have to be read together.
    line.SetCompanion(&console);
    AnswerProbe(line);
    line.Expect("to Continue", 20000);
    line.Drain(500);
    // The total so far is the cost of start-up and greeting; the same value is then the baseline
    // for the menu.
    std::size_t greeting = console.Received().size();
    std::size_t before = console.Received().size();
    line.Send("\r");
    line.Expect("Your Selection? ");
    line.Drain(500);
    std::size_t menuBytes = console.Received().size() - before;
    std::vector<double> perKey;
    const std::string keys = "abcde";
    std::vector<std::pair<double, double>> keyWindows;
    for (char k : keys) {
      before = console.Received().size();
      // The end of the window is filled in after the drain, so a console update that comes a
      // little later than the echo still belongs to its key.
      keyWindows.push_back({WallSeconds(), 0});
      line.Send(std::string(1, k));
      // Waits for the letter together with the colour reset after it, so a letter elsewhere in the
      // output does not match.
      line.Expect(std::string(1, k) + "\x1b[0m");
      line.Drain(300);
      keyWindows.back().second = WallSeconds();
      perKey.push_back(static_cast<double>(console.Received().size() - before));
      WriteFile(Format("%s/console-key-%zu.bytes", dir.c_str(), perKey.size()),
                console.Received().substr(before));
    }
    // Takes the five letters back out, so that they do not stand in front of the Q that ends the
    // call. The echo steps back, writes a blank and steps back again.
    for (std::size_t i = 0; i < keys.size(); ++i) {
      line.Send("\b");
      line.Expect("\b \b");
    }
    line.Drain(200);
    QuitAndReap(run);
    double median = Median(perKey), most = Quantile(perKey, 1.0);
    report.Add({"sysop console: drawing the menu screen", Format("%zu bytes", menuBytes),
                Format("start-up and greeting: %zu bytes", greeting), "report", Verdict::kReported,
                ""});
    if (traced) {
      // The console's writes between two waits of the door: one each.
      const auto writes = WritesToDevice(trace, run.console->SlavePath());
      const std::vector<double> waits = WaitsIn(trace);
      // The first burst is the console's set-up, before the door's first
      // wait, the last one its hand-back at the end; each one between may
      // take one write, and one more for every full output buffer of
      // ncurses ((rows + 2) x (columns + 6) bytes).
      const long long ncursesBuffer = (25 + 2) * (80 + 6);
      // This `most` counts writes and hides the outer one, which holds bytes and is used again
      // after this block.
      std::size_t bursts = 0, most = 0, overfull = 0, next = 0, current = 0, setupWrites = 0;
      long long currentBytes = 0;
      double last = 0;
      // The first burst goes to setupWrites and is not held against the limit; later ones are.
      auto close = [&] {
        if (current == 0) return;
        if (bursts++ == 0) {
          setupWrites = current;
        } else {
          most = std::max(most, current);
          if (current > 1 + static_cast<std::size_t>(currentBytes / ncursesBuffer)) ++overfull;
        }
        current = 0;
        currentBytes = 0;
      };
      std::size_t lastBurst = 0;
      for (const auto& w : writes) {
        // Uses up the waits before this write and remembers whether one came after the previous
        // write. Only then is the pending burst closed, before this write is counted into a new
        // one.
        bool waited = false;
        while (next < waits.size() && waits[next] <= w.time) waited |= waits[next++] > last;
        if (waited) close();
        ++current;
        currentBytes += w.bytes;
        last = w.time;
      }
      // Taken over without close(), so it enters neither `bursts` nor `overfull`. With bursts of
      // 6, 1, 1 and 4 writes, the set-up is 6, the hand-back 4, and the row says 2 writes in 2
      // waits.
      lastBurst = current;  // the hand-back: not a wait's update
      current = 0;
      std::vector<double> keyWrites;
      for (const auto& [from, to] : keyWindows) {
        keyWrites.push_back(static_cast<double>(std::count_if(
            writes.begin(), writes.end(), [&](const TracedWrite& w) { return w.time >= from && w.time <= to; })));
      }
      report.Add({"sysop console: writes per wait (whole call)",
                  Format("%zu writes in %zu waits (set-up %zu, hand-back %zu); %zu at most in one",
                         writes.size() - setupWrites - lastBurst, bursts > 0 ? bursts - 1 : 0,
                         setupWrites, lastBurst, most),
                  Format("an echoed key's update: %.0f writes at most", Quantile(keyWrites, 1.0)),
                  "1 per wait (+1 per full ncurses buffer)",
                  overfull == 0 ? Verdict::kMet : Verdict::kMissed,
                  overfull == 0 ? "" : Format("sysop console: %zu waits with more writes than their size needs",
                                              overfull)});
    }
    // The verdict rests on the median, so a single large update among the five keys shows in the
    // figure but does not miss the target.
    report.Add({"sysop console: update after one echoed key",
                Format("%.0f bytes median, %.0f at most (5 keys)", median, most),
                Format("menu repaint %zu bytes", menuBytes), "a few dozen bytes (<= 64)",
                median <= 64 ? Verdict::kMet : Verdict::kMissed, ""});
  } catch (const Failure& f) {
    report.Fail("sysop console", f.what());
  }
}

}  // namespace bench

namespace bench {

// Types keys at the menu prompt under strace and divides the system calls made in that time by the
// number of keys. Without strace there is nothing to measure, so the scenario is reported as
// failed.
void RunKeyCalls(const Settings& settings, Report& report) {
  const int keys = settings.quick ? 50 : 200;
  // Has no f, m or r. The loop waits for the bare letter, and an m, for one, also ends colour
  // sequences such as ESC[0m.
  static const std::string letters = "abcdeghijklnopqstuvwxyz";
  try {
    if (!FileExists(kStrace)) throw Failure("strace is not installed (scripts/install-deps.sh)");
    const std::string dir = settings.work + "/keycalls";
    CopyNews(settings, dir + "/news");
    const std::string config = PrepareNode(dir, 1, "KEY CALLER");
    const std::string trace = dir + "/trace.txt";
    // Has no trace= filter, unlike the other scenarios, because every kind of call counts here.
    DoorOptions options{config, dir + "/news", dir + "/door.log", false,
                        {kStrace, "-f", "-qq", "-ttt", "-s", "0", "-o", trace, "-e", "signal=none"}};
    DoorRun run = StartDoor(settings, options);
    AnswerProbe(*run.caller);
    PassOpeningScreen(*run.caller);
    run.caller->Drain(300);
    // Taken after the drain, so that work left over from drawing the menu stays out of the count.
    const double from = WallSeconds();
    for (int i = 0; i < keys; ++i) {
      // Keys 0 to 49 are letters, 50 to 99 backspaces that remove them, and so on, so the entry
      // never grows beyond 50 characters. Key 100 is letters[100 % 23], a j.
      const bool backspace = (i / 50) % 2 == 1;
      const std::string key = backspace ? "\b" : std::string(1, letters[i % letters.size()]);
      run.caller->Send(key);
      // Each echo is awaited before the next key goes out, so the door cannot take several keys in
      // one read and make the average look lower.
      run.caller->Expect(backspace ? "\b \b" : key, 5000);
    }
    // Taken right after the last echo, which keeps the calls of the farewell out of the window.
    const double to = WallSeconds();
    run.caller->Drain(200);
    Quit(*run.caller);
    PumpUntilEnded(*run.caller, run.pid, 15000);
    WaitForExit(run.pid, 1000);
    // Read only after the process was waited for, when strace has no more lines to add.
    const CallCount calls = CallsBetween(trace, from, to);
    std::string which;
    for (const auto& [name, count] : calls.byName) {
      if (!which.empty()) which += ", ";
      which += Format("%s %zu", name.c_str(), count);
    }
    // With 200 keys, 560 calls give 2.80 and meet the target, while 610 give 3.05 and miss it.
    const double perKey = static_cast<double>(calls.total) / keys;
    report.Add({Format("system calls per echoed key (%d keys)", keys), Format("%.2f", perKey),
                which + Format("; %.1f s under strace", to - from), "<= 3",
                perKey <= 3.0 ? Verdict::kMet : Verdict::kMissed, ""});
  } catch (const Failure& f) {
    report.Fail("system calls per key", f.what());
  }
}

}  // namespace bench
