// gazette-feeds measured from outside: one run of the real program over 19
// categories of 50 items each, served by a local HTTP server (the tests'
// own), first with every feed new and then with every feed unchanged (304).
// Wall time from the clock, processor time and peak memory from wait4.
//
//   gazette_feeds_bench --tool PATH --work DIR [--runs N] [--markdown FILE]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "report.h"
#include "support/feed_server.h"

namespace {

constexpr int kCategories = 19;
constexpr int kItems = 50;

// A feed of `kItems` stories with HTML descriptions and a few characters
// that need the code page's transliteration, as real feeds have.
std::string MakeFeed(int category) {
  // The text depends on the category and item numbers alone, so repeated runs parse identical
  // input.
  std::string feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
                     "<title>Bench Wire " + std::to_string(category) + "</title>\n";
  for (int i = 0; i < kItems; ++i) {
    char date[64];
    // The remainders keep the fields in range: item 30 gets day 3, hour 6 and minute 30.
    std::snprintf(date, sizeof date, "Mon, %02d Dec 2026 %02d:%02d:00 GMT", 1 + i % 28, i % 24, (i * 7) % 60);
    feed += "<item><title>Story " + std::to_string(i) + " of section " + std::to_string(category) +
            " \xe2\x80\x94 caf\xc3\xa9 \xe2\x80\x9cnews\xe2\x80\x9d</title>"
            "<link>http://bench.example/" + std::to_string(category) + "/" + std::to_string(i) + "</link>"
            "<pubDate>" + date + "</pubDate><description>&lt;p&gt;";
    // The markup is escaped once for XML, so the parser hands the tool real tags such as <b>,
    // which it then has to deal with as HTML.
    for (int w = 0; w < 12; ++w) {
      feed += "The council met again on Tuesday and heard &lt;b&gt;many&lt;/b&gt; speakers; ";
    }
    feed += "&amp;c.&lt;/p&gt;</description></item>\n";
  }
  return feed + "</channel></rss>\n";
}

// One execution of the tool. The reason in why is filled in when ok is false.
struct Measured {
  bool ok = false;
  double wall = 0, cpu = 0;
  long peak_kb = 0;
  std::string why;
};

// Runs the tool once and waits for it. The clock starts before fork, so the wall time includes
// creating the process and loading the program.
Measured RunTool(const std::string& tool, const std::string& conf, const std::string& log) {
  Measured m;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard error goes to the log; standard output stays that of the benchmark.
    dup2(fd, 2);
    execl(tool.c_str(), tool.c_str(), conf.c_str(), static_cast<char*>(nullptr));
    // Reached if execl fails. _exit leaves without flushing stdio buffers copied from the parent,
    // which would otherwise print twice.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, so earlier runs do not add to its processor time or
  // peak.
  wait4(pid, &status, 0, &usage);
  m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  m.peak_kb = usage.ru_maxrss;
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // A tool ended by a signal has no exit status and is reported as -1.
  if (!m.ok) m.why = "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ", see " + log;
  return m;
}

// Needs at least one value. With an even count it takes the upper middle: index 2 of four.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Wall and processor medians are taken separately and may come from different runs; the peak is
// the largest of them all. ru_maxrss is in KiB on Linux, so dividing by 1024 gives MiB.
std::string Figure(const std::vector<Measured>& runs) {
  std::vector<double> wall, cpu;
  long peak = 0;
  for (const Measured& m : runs) {
    wall.push_back(m.wall);
    cpu.push_back(m.cpu);
    peak = std::max(peak, m.peak_kb);
  }
  char text[160];
  std::snprintf(text, sizeof text, "wall %.3f s, processor %.3f s, peak %.1f MiB", Median(wall), Median(cpu),
                peak / 1024.0);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string tool, work, markdown;
  int runs = 5;
  // Options are read in pairs of name and value. An unknown name is skipped together with its
  // value, and a last word without a partner is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--tool") tool = argv[i + 1];
    else if (arg == "--work") work = argv[i + 1];
    else if (arg == "--markdown") markdown = argv[i + 1];
    else if (arg == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
  }
  if (tool.empty() || work.empty()) {
    std::fprintf(stderr, "usage: gazette_feeds_bench --tool PATH --work DIR [--runs N] [--markdown FILE]\n");
    return 2;
  }
  namespace fs = std::filesystem;
  fs::create_directories(work);
  gazette::feeds::testing::FeedServer server;
  std::string conf_text = "output " + work + "/out\nstate " + work + "/state\n";
  for (int c = 0; c < kCategories; ++c) {
    const std::string path = "/feed" + std::to_string(c) + ".xml";
    // Each feed gets its own quoted tag, "b0" to "b18", next to its body.
    server.Serve(path, gazette::feeds::testing::Route::Body(MakeFeed(c), "\"b" + std::to_string(c) + "\""));
    char name[16];
    // File numbers start at one: feed0.xml fills CAT01.USA and feed18.xml fills CAT19.USA.
    std::snprintf(name, sizeof name, "CAT%02d.USA", c + 1);
    conf_text += std::string("[") + name + "]\nkeep " + std::to_string(kItems) + "\nfeed " + server.Url(path) + "\n";
  }
  const std::string conf = work + "/feeds.conf";
  // The temporary stream is closed at the end of this statement, so the configuration is on disk
  // before the tool starts.
  std::ofstream(conf) << conf_text;

  std::vector<Measured> fresh, unchanged;
  std::string failure;
  for (int r = 0; r < runs && failure.empty(); ++r) {
    // Output and state are removed so that the first run of the round finds nothing from earlier
    // rounds.
    fs::remove_all(work + "/out");
    fs::remove_all(work + "/state");
    fs::create_directories(work + "/out");
    Measured first = RunTool(tool, conf, work + "/first.log");
    if (!first.ok) failure = first.why;
    // Every category written with all its items.
    int files = 0;
    // Counted between the two runs, so it reflects what the fresh run wrote. The comparison adds
    // one for each matching extension.
    for (const auto& entry : fs::directory_iterator(work + "/out")) files += entry.path().extension() == ".USA";
    if (files != kCategories) failure = "wrote " + std::to_string(files) + " files, not 19";
    // Same configuration, with output and state left in place: this is what makes the feeds
    // unchanged. Clearing anything between the runs would turn it into a second fresh run.
    Measured second = RunTool(tool, conf, work + "/second.log");
    if (!second.ok) failure = second.why;
    fresh.push_back(first);
    unchanged.push_back(second);
  }
  bench::Report report;
  const std::string what = "gazette-feeds, 19 categories x 50 items from a local server";
  // A failure ends the loop and replaces both figures with one failed row, so no median of an
  // incomplete series is printed.
  if (!failure.empty()) {
    report.Fail(what, failure);
  } else {
    report.Add({what + ", every feed new", Figure(fresh), "", "", bench::Verdict::kReported,
                "gazette-feeds: median of " + std::to_string(runs) +
                    " runs of the real program (wall clock; processor time and peak resident set from wait4)"});
    report.Add({what + ", every feed unchanged (304)", Figure(unchanged), "", "", bench::Verdict::kReported, ""});
  }
  std::cout << report.Text() << std::flush;
  // Appended, so that text already in the file stays.
  if (!markdown.empty()) std::ofstream(markdown, std::ios::app) << "\n" << report.Markdown();
  return report.AllMet() ? 0 : 1;
}
