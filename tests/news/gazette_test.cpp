/*
 * Covers the news program at three levels: reading its own settings, handling one answer at the
 * main menu, and running from greeting to exit. ReadApplicationSettings goes on where StartDoor
 * stopped in the configuration file and fills NewsApp, which HandleMenuAnswer consults for the
 * news files found and the download permission. The full runs go through LocalRun, which types at
 * the fake console and records the screen at each wait, since the finished program leaves little
 * else to inspect. The door's files are kept in memory in nearly all of these tests.
 */
#include "news/gazette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "news/gazette_app.h"
#include "news/news_caller.h"
#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;
using testing::FilesIn;

// The configuration file as StartDoor leaves it: open after its own lines.
void OpenConfiguration(DoorHarness& h, const std::string& rest) {
  h.memory_files.Add("gazette.cfg", "C:\\PCB\\DOOR.SYS\r\nBOARD\r\nFIRST\r\nLAST\r\n" + rest);
  h.door.config = std::make_unique<TextFileReader>(h.door.os.files.OpenText("gazette.cfg"));
  // Uses up the four lines written above, leaving the reader at the first line of `rest`. The loop
  // count and the number of those lines have to change together.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(h.door.config->ReadLine().has_value());
}

TEST(ApplicationSettings, TheSecondLineDecidesDownloads) {
  struct Case {
    std::string rest;  // the configuration file after StartDoor's lines
    std::string permission;
    bool refused;
  };
  // The first character of the second line decides: n or N refuses, whatever follows, so "NEVER"
  // refuses too. Blanks are not trimmed, which is why " N" allows downloads, as does a line that
  // is empty or absent.
  const std::vector<Case> cases = {
      {"", "", false},
      {"reserved\r\n", "", false},
      {"reserved", "", false},
      {"\r\nN\r\n", "N", true},
      {"reserved\r\nn\r\n", "n", true},
      {"reserved\r\nno\r\n", "no", true},
      {"reserved\r\nNo\r\n", "No", true},
      {"reserved\r\nNEVER\r\nmore\r\n", "NEVER", true},
      {"reserved\r\nyes\r\n", "yes", false},
      {"reserved\r\nY\r\n", "Y", false},
      {"reserved\r\n\r\n", "", false},
      {"reserved\r\n N\r\n", " N", false},
      {"N\r\nY\r\n", "Y", false},  // the reserved line is not the download line
  };
  for (const Case& c : cases) {
    DoorHarness h{FilesIn::kMemory};
    OpenConfiguration(h, c.rest);
    NewsApp app;
    ReadApplicationSettings(h.door, app);
    EXPECT_EQ(app.DownloadPermission, c.permission) << c.rest;
    EXPECT_EQ(DownloadsRefused(app), c.refused) << c.rest;
    // The reader has to be released after the settings are read, also when the file ended before
    // the second line.
    EXPECT_EQ(h.door.config, nullptr) << c.rest;
  }
}

TEST(ApplicationSettings, WithoutAConfigurationFileDownloadsAreAllowed) {
  DoorHarness h{FilesIn::kMemory};
  NewsApp app;
  ReadApplicationSettings(h.door, app);
  EXPECT_EQ(app.DownloadPermission, "");
  EXPECT_FALSE(DownloadsRefused(app));
}

// A remote caller without ANSI at the main menu, with `files` news files.
class MenuAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::MakeNewsCaller(h, false);
    // The order of NewsFiles gives the menu numbers: LEGAL.USA is 1, ADVERTIS.USA 2 and ENERGY.USA
    // 3. The tests below rely on 4 being the first number out of range.
    for (const std::string name : {"LEGAL.USA", "ADVERTIS.USA", "ENERGY.USA"}) {
      h.memory_files.Add(name, "LINE of " + name + "\r\n");
      app.NewsFiles.push_back(name);
    }
    h.link.sent.clear();
  }
  // Returns the exit code if the answer ended the program, or no value if control came back to the
  // menu.
  std::optional<int> Answer(const std::string& answer) {
    return h.RunToExit([&] { HandleMenuAnswer(h.door, app, answer); });
  }
  DoorHarness h{FilesIn::kMemory};
  NewsApp app;
};

TEST_F(MenuAnswerTest, QuitsOnQInEitherCaseAndWithBlanks) {
  for (const std::string answer : {"Q", "q", "  Q  ", " q"}) {
    // Quitting ends the session, so each spelling gets its own harness. The empty NewsApp shows
    // that Q needs no news files.
    DoorHarness fresh;
    testing::MakeNewsCaller(fresh, true);
    NewsApp none;
    const auto exit = fresh.RunToExit([&] { HandleMenuAnswer(fresh.door, none, answer); });
    EXPECT_EQ(exit, 0) << '"' << answer << '"';
  }
}

TEST_F(MenuAnswerTest, RefusesEverythingElse) {
  // Outer blanks are accepted elsewhere, but "01", "1." and "+1" are refused although they could
  // be read as 1: a number has to be typed just as the menu shows it. "DD" and "GG" make sure that
  // a command is not recognised by its first letter.
  for (const std::string answer :
       {"QUIT", "", " ", "0", "01", "1.", "20", "4", "19", "-1", "+1", "1 2", "X", "DD", "GG"}) {
    h.link.sent.clear();
    const std::int64_t start = h.clock.NowMs();
    // Remembered so that "GG" can be shown to leave the layout alone, which a single G would
    // switch.
    const std::int16_t ansi = h.door.rec.AnsiTerminal;
    EXPECT_FALSE(Answer(answer).has_value()) << '"' << answer << '"';
    EXPECT_EQ(h.link.sent, "Invalid Menu Selection!\a") << '"' << answer << '"';
    EXPECT_GE(h.clock.NowMs() - start, 2000) << '"' << answer << '"';
    EXPECT_EQ(h.door.rec.AnsiTerminal, ansi);
    EXPECT_TRUE(h.processes.runs.empty());
  }
}

TEST_F(MenuAnswerTest, GTogglesTheLayout) {
  // The caller starts without ANSI, so the first G switches it on and the steps then alternate.
  const std::vector<std::pair<std::string, std::int16_t>> steps = {
      {"G", kYes}, {"g", 0}, {" G ", kYes}, {"g", 0}};
  for (const auto& [answer, after] : steps) {
    EXPECT_FALSE(Answer(answer).has_value());
    EXPECT_EQ(h.door.rec.AnsiTerminal, after) << answer;
  }
  // Four switches send nothing at all: the answer changes the setting and leaves the drawing to
  // whoever shows the menu next.
  EXPECT_EQ(h.link.sent, "");
}

TEST_F(MenuAnswerTest, OpensTheCategoriesThatWereFound) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1", "LINE of LEGAL.USA"}, {" 2", "LINE of ADVERTIS.USA"}, {"3 ", "LINE of ENERGY.USA"}};
  for (const auto& [answer, line] : cases) {
    h.link.sent.clear();
    h.link.sends.clear();
    // Answers the prompt at the end of the chapter; the file is short enough to need no other key.
    h.link.QueueInput("\r", 10);
    EXPECT_FALSE(Answer(answer).has_value());
    // A cleared screen, the file, the end of the chapter.
    ASSERT_FALSE(h.link.sends.empty());
    EXPECT_EQ(h.link.sends.front(), "\f") << answer;
    // Compares whole entries of `sends`, so the line must have gone out in one piece, while `sent`
    // would also match text joined from several.
    EXPECT_NE(std::find(h.link.sends.begin(), h.link.sends.end(), line), h.link.sends.end());
    EXPECT_NE(h.link.sent.find("<end of chapter>"), std::string::npos);
  }
}

TEST_F(MenuAnswerTest, DownloadFollowsTheSysopsSetting) {
  struct Case {
    std::string permission;
    bool refused;
  };
  for (const Case& c : std::vector<Case>{{"N", true}, {"no", true}, {"No", true},
                                         {"Y", false}, {"yes", false}, {"", false}}) {
    app.DownloadPermission = c.permission;
    h.link.sent.clear();
    // The two paths wait for different keys: the refusal for Enter, the protocol menu for a
    // letter. "A" leaves that menu before the archiver starts, so no program runs in either case.
    h.link.QueueInput(c.refused ? "\r" : "A\r", 10);
    EXPECT_FALSE(Answer("d").has_value());
    const bool refusal =
        h.link.sent.find("Sysop does not allow The USAToday to be downloaded!") != std::string::npos;
    const bool menu = h.link.sent.find("Ymodem-G (Reg. DSZ only)") != std::string::npos;
    EXPECT_EQ(refusal, c.refused) << c.permission;
    EXPECT_EQ(menu, !c.refused) << c.permission;
    EXPECT_TRUE(h.processes.runs.empty());
  }
}

TEST(RefusedDownload, IsCentredOnRowTen) {
  DoorHarness h{FilesIn::kMemory};
  testing::MakeNewsCaller(h, true);
  NewsApp app;
  app.DownloadPermission = "N";
  h.link.QueueInput("\r", 10);
  HandleMenuAnswer(h.door, app, "D");
  // 51 characters: (80 - 51) / 2 = 14.
  EXPECT_NE(h.link.sent.find("\x1b[10;14f\x1b[1;37;40mSysop does not allow The USAToday to be "
                             "downloaded!\x1b[0m"),
            std::string::npos);
}

TEST(InvalidSelection, IsCentredBrightRedWithABell) {
  DoorHarness h{FilesIn::kMemory};
  h.MakeRemoteAnsiCaller();
  h.door.rec.CursorRow = 22;
  h.door.rec.CursorColumn = 19;
  h.link.sent.clear();
  InvalidSelection(h.door);
  // The row stays at 22 but the column is worked out anew: the text has 23 characters and (80 -
  // 23) / 2 is 28, rounded down. The old column 19 must not show through.
  EXPECT_EQ(h.link.sent, "\x1b[22;28f\x1b[1;31;40mInvalid Menu Selection!\x1b[0m\a");
}

// Every wait records the screen the sysop had in front of them.
class ScreenRecordingWaiter : public Waiter {
 public:
  explicit ScreenRecordingWaiter(Waiter& inner) : inner_(inner) {}
  void WaitForInput(std::int64_t milliseconds) override {
    // The waiter is built before the door that owns the screen, so a wait may come while there is
    // nothing to record.
    if (screen != nullptr) {
      // Recorded before the wait is passed on, because the keys that arrive during it can lead to
      // a cleared screen.
      for (int row = 1; row <= 25; ++row) rows.insert(screen->RowText(row));
    }
    inner_.WaitForInput(milliseconds);
  }
  // Looks through the rows of all recorded screens, one row at a time. Text that runs over two
  // rows is not found, and the set does not tell when or in which order rows were shown.
  bool Saw(const std::string& text) const {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const std::string& r) { return r.find(text) != std::string::npos; });
  }
  const ScreenModel* screen = nullptr;
  std::set<std::string> rows;

 private:
  Waiter& inner_;
};

// The whole program in local mode, the sysop typing at the console.
struct LocalRun {
  // The door takes its parts from the harness except for the waiter, which is the recording one.
  // Members are built in the order declared, and each refers to those before it, so `h`, `waiter`
  // and `door` must keep that order.
  LocalRun() : door(Platform{h.clock, waiter, h.link, h.console, h.processes, h.environment, h.files}) {
    door.commandTail = "LOCAL";
    waiter.screen = &door.screen;
  }
  // One key every 3 seconds (longer than any pause of the door), so that
  // the door waits for each.
  void Type(const std::string& keys) {
    // The delay grows from key to key and counts from the moment of queueing: "Q\r" arrives at
    // 3000 and 6000 ms. A second call would start at 3000 again, so a test passes its keys in one
    // string.
    std::int64_t delay = 0;
    for (char c : keys) h.console.QueueKey(std::string(1, c), delay += 3000);
  }
  std::optional<int> Run() { return h.RunToExit([&] { RunGazette(door); }); }

  DoorHarness h{FilesIn::kMemory};
  ScreenRecordingWaiter waiter{h.waiter};
  Door door;
};

TEST(RunGazette, GreetsShowsTheMenuAndReadsACategory) {
  LocalRun run;
  // Stored in lower case on purpose: the program has to find LEGAL.USA whatever the case of the
  // name on disk.
  run.h.memory_files.Add("legal.usa", "Court news of the day\r\n");
  run.h.memory_files.Add("news.usa", "Daily news\r\n");
  // Category 13 is refused with two files; category 1 finds LEGAL.USA.
  run.Type("\r13\r1\r\rQ\r");
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.door.rec.ProgramName, "Gazette");
  EXPECT_EQ(run.door.rec.ProgramVersion, " Version 2.2");
  EXPECT_TRUE(run.waiter.Saw("Brought to you by "));
  EXPECT_TRUE(run.waiter.Saw("Sysop of Local"));
  EXPECT_TRUE(run.waiter.Saw("THE GAZETTE DAILY DOOR"));
  EXPECT_TRUE(run.waiter.Saw("[13] Daily News"));
  EXPECT_TRUE(run.waiter.Saw("Court news of the day"));
  EXPECT_TRUE(run.waiter.Saw("<end of chapter>"));
  // Differs from the menu entry "Daily News" in one capital, so the menu does not trip this check;
  // seeing it would mean that the refused category was opened after all.
  EXPECT_FALSE(run.waiter.Saw("Daily news"));
}

TEST(RunGazette, EndsThroughTheExitWhenNoNewsIsPresent) {
  LocalRun run;
  run.Type("\r");
  // Missing news is an orderly end with code 0, the same as quitting from the menu.
  EXPECT_EQ(run.Run(), 0);
  // Local mode ends without a wait, so the message is still on the screen.
  run.waiter.WaitForInput(0);
  EXPECT_TRUE(run.waiter.Saw("Notify Sysop! The USA-Today files are not present"));
}

// Nobody receives in local mode: D builds the archive, shows where it lies
// and goes back to the menu; nothing is sent or logged.
TEST(RunGazette, DInLocalModeOnlyBuildsTheArchive) {
  LocalRun run;
  run.h.memory_files.Add("legal.usa", "Court news of the day\r\n");
  run.Type("\rD\r\rQ\r");
  EXPECT_EQ(run.Run(), 0);
  // Exactly one program ran, so no transfer followed the archiver. The final Q also had to reach
  // the main menu for Run to return 0.
  ASSERT_EQ(run.h.processes.runs.size(), 1u);
  EXPECT_EQ(run.h.processes.runs[0].command, "PKZIP -U usatoday *.usa");
  EXPECT_FALSE(run.h.memory_files.Has("usatoday.log"));
}

}  // namespace
}  // namespace gazette
