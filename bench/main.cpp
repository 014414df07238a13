// The benchmark suite's driver: runs the door's measurements one after the
// other and prints the table (and, with --markdown, writes it for
// BENCHMARKS.md). scripts/bench.sh builds everything and calls it.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <set>
#include <string>

#include "common.h"
#include "scenarios.h"

namespace {

// One row of the table in main: the name that --only is compared with, and the function that adds
// its results to the report.
struct Scenario {
  const char* name;
  std::function<void(const bench::Settings&, bench::Report&)> run;
};

void Usage() {
  std::fprintf(stderr,
               "usage: gazette_bench --door PATH --echo PATH --news DIR --contrib DIR --work DIR\n"
               "                     [--quick] [--only NAME[,NAME...]] [--markdown FILE]\n"
               "scenarios: session output keys console startup latency idle reader pages memory zmodem nodes\n");
}

}  // namespace

// Exits with 0 when the report says all is met, 1 when it does not, and 2 for bad arguments or a
// path that cannot be resolved.
int main(int argc, char** argv) {
  // A write to a pipe whose reader is gone then fails with EPIPE instead of ending the driver.
  signal(SIGPIPE, SIG_IGN);
  bench::Settings settings;
  std::set<std::string> only;
  std::string markdown;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the argument after the option and moves i on through the reference, so that the loop
    // does not read the value as an option of its own.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        Usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--door") settings.door = value();
    else if (arg == "--echo") settings.echo = value();
    else if (arg == "--news") settings.news = value();
    else if (arg == "--contrib") settings.contrib = value();
    else if (arg == "--work") settings.work = value();
    else if (arg == "--markdown") markdown = value();
    else if (arg == "--quick") settings.quick = true;
    else if (arg == "--only") {
      std::string list = value();
      // For "keys,idle" the first comma is at 4, so "keys" goes in and at becomes 5; then no comma
      // is found, the end (9) stands in for it, "idle" goes in and at becomes 10, which ends the
      // loop.
      for (std::size_t at = 0; at <= list.size();) {
        auto comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        only.insert(list.substr(at, comma - at));
        at = comma + 1;
      }
    } else {
      Usage();
      return 2;
    }
  }
  if (settings.door.empty() || settings.echo.empty() || settings.news.empty() ||
      settings.contrib.empty() || settings.work.empty()) {
    Usage();
    return 2;
  }

  // Children run in other folders: every path is made absolute first.
  for (std::string* path : {&settings.door, &settings.echo, &settings.news, &settings.contrib,
                            &settings.work}) {
    // realpath fails on a path that does not exist, so the work folder is created first. The other
    // four must exist already.
    if (path == &settings.work) bench::MakeDirs(*path);
    // Given a null buffer, realpath allocates the result itself, which is why it is freed below
    // once copied.
    char* full = realpath(path->c_str(), nullptr);
    if (!full) {
      std::fprintf(stderr, "gazette_bench: %s: %s\n", path->c_str(), std::strerror(errno));
      return 2;
    }
    *path = full;
    std::free(full);
  }

  // Scenarios run in the order of this table, whatever order --only names them in.
  const Scenario scenarios[] = {
      {"session", bench::RunSession}, {"output", bench::RunOutput},
      {"keys", bench::RunKeyCalls},    {"console", bench::RunConsole},
      {"startup", bench::RunStartup},  {"latency", bench::RunLatency},
      {"idle", bench::RunIdle},        {"reader", bench::RunReaderMemory},
      {"pages", bench::RunReaderInstructions},
      {"memory", bench::RunNodeMemory}, {"zmodem", bench::RunTransfer},
      {"nodes", bench::RunManyNodes},
  };
  // One report is handed to each scenario in turn and printed only after the last has returned.
  bench::Report report;
  for (const auto& s : scenarios) {
    if (!only.empty() && !only.count(s.name)) continue;
    std::fprintf(stderr, "bench: %s ...\n", s.name);
    std::int64_t t0 = bench::NowNs();
    s.run(settings, report);
    std::fprintf(stderr, "bench: %s done in %.1f s\n", s.name,
                 static_cast<double>(bench::NowNs() - t0) / 1e9);
  }
  // Progress goes to stderr and the table to stdout, so redirecting stdout captures the table
  // alone.
  std::cout << report.Text() << std::flush;
  if (!markdown.empty()) bench::WriteFile(markdown, report.Markdown());
  return report.AllMet() ? 0 : 1;
}
