/*
 * Checks the archive download from the small text builders up to the whole dialogue.
 * TransferCommand and DownloadLogLine are tested as plain functions; DownloadTest then queues a
 * caller's answers, calls DownloadArchive, and compares the programs run, the bytes sent and
 * usatoday.log. A fake process runner stands in for the archiver (kind "quiet") and the transfer
 * program (kind "link"). Its on_run hook is called in the middle of a run, so tests use it to move
 * the clock, queue late input or turn the watch. Answers have to be queued before DownloadArchive
 * is called, because that one call plays the dialogue to its end.
 */
#include "news/download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/supervision.h"
#include "news/caller_stream.h"
#include "news/news_caller.h"
#include "platform/posix_process.h"
#include "platform/program_exit.h"
#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;
using testing::FakeProcessRunner;
using testing::LineText;
using testing::ParseAnsiStream;

// The letter is matched as an upper-case menu letter: 'z' gives an empty command here, although
// the dialogue accepts "z" from the caller. The folding to upper case therefore has to happen
// before this lookup. Abort and unknown letters share the empty result.
TEST(TransferCommand, IsTheDszPrefixAndTheProtocolsTail) {
  struct Case {
    int port;
    char letter;
    std::string command;
  };
  const std::vector<Case> cases = {
      {2, 'Z', "dsz port 2 pB4096 ha bo z pb1 sz -r -m usatoday.zip"},
      {2, 'X', "dsz port 2 pB4096 sx -k usatoday.zip"},
      {2, 'Y', "dsz port 2 pB4096 sb -k usatoday.zip"},
      {2, 'C', "dsz port 2 pB4096 sx usatoday.zip"},
      {2, 'G', "dsz port 2 pB4096 sb -g usatoday.zip"},
      {1, 'Z', "dsz port 1 pB4096 ha bo z pb1 sz -r -m usatoday.zip"},
      {15, 'X', "dsz port 15 pB4096 sx -k usatoday.zip"},
      {2, 'A', ""},
      {2, 'Q', ""},
      {2, 'z', ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TransferCommand(c.port, c.letter), c.command) << c.port << c.letter;
  }
  EXPECT_EQ(TransferPrefix(2), "dsz port 2 pB4096 ");
  // The logged form takes the port as text, so a connection without a port number can be named
  // too. With "2" it must yield what TransferCommand(2, ...) yields, including the empty string
  // for a letter without a protocol.
  EXPECT_EQ(LoggedTransferCommand("telnet", 'X'), "dsz port telnet pB4096 sx -k usatoday.zip");
  EXPECT_EQ(LoggedTransferCommand("2", 'A'), "");
  EXPECT_EQ(kArchiveCommand, "PKZIP -U usatoday *.usa");
}

// Commas in the name are kept as they are, so the fields cannot be counted from the left: "SMITH,
// JOHN" gives five commas where "JOHN SMITH" gives four. The four fields after the name hold no
// comma in these cases, which lets a reader count from the right.
TEST(DownloadLogLine, JoinsTheFieldsInOneQuotedItem) {
  struct Case {
    std::string name;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"JOHN SMITH",
       "\"JOHN SMITH,03-14-1994,17:05,usatoday.zip,dsz port 2 pB4096 sx -k usatoday.zip\""},
      {"SMITH, JOHN",
       "\"SMITH, JOHN,03-14-1994,17:05,usatoday.zip,dsz port 2 pB4096 sx -k usatoday.zip\""},
      // A double quote would end the item early: it becomes a single one.
      {"JOHN \"JJ\" SMITH",
       "\"JOHN 'JJ' SMITH,03-14-1994,17:05,usatoday.zip,dsz port 2 pB4096 sx -k "
       "usatoday.zip\""},
      {"\",FORGED,01-01-1990,\"", "\"',FORGED,01-01-1990,',03-14-1994,17:05,usatoday.zip,dsz port 2 pB4096 sx -k "
       "usatoday.zip\""},
      {"", "\",03-14-1994,17:05,usatoday.zip,dsz port 2 pB4096 sx -k usatoday.zip\""},
      // Without the blank an empty last name leaves.
      {"JOHN CALLER ", "\"JOHN CALLER,03-14-1994,17:05,usatoday.zip,dsz port 2 pB4096 sx -k usatoday.zip\""},
  };
  for (const Case& c : cases) {
    // The result carries no line end. The "\r\n" appears first in the file, as
    // LogsEachDownloadOnItsOwnLine shows by comparing the log with ScratchText.
    EXPECT_EQ(DownloadLogLine(c.name, "03-14-1994", "17:05", "dsz port 2 pB4096 sx -k usatoday.zip"),
              c.line);
  }
}

// Fixture for a remote ANSI caller on port 2. Its on_run hook gives the transfer a duration and
// keeps a copy of the output at the start of a run; a test that assigns its own on_run loses both
// and has to do what it needs of them itself.
class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.clock.Set(1994, 3, 14, 17, 4, 0);
    testing::MakeNewsCaller(h, true);
    h.door.rec.ComPort = 2;
    h.door.rec.UserName = "JOHN SMITH";
    // The transfer ends at 17:05 on the fake clock.
    h.processes.on_run = [this](const FakeProcessRunner::Run& run) {
      // The clock stands at 17:04 when the dialogue starts and jumps to 17:05:12 during the
      // transfer. A log line with 17:05 thus proves that the time is read after the transfer, not
      // when the caller chose the protocol.
      if (run.kind == "link") h.clock.Set(1994, 3, 14, 17, 5, 12);
      // Copies what the caller had received when the program began. In a full download entry 0
      // belongs to the archiver and entry 1 to the transfer, which is how message order is tested.
      sent_at_run.push_back(h.link.sent);
    };
  }

  // Runs the dialogue with `answers` typed by the caller.
  void Download(const std::string& answers) {
    h.link.QueueInput(answers, 10);
    DownloadArchive(h.door);
  }

  // The kind is put in front of the command so that one comparison covers the order of the
  // programs, their text and the way they were run, for example "quiet: PKZIP -U usatoday *.usa".
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const auto& run : h.processes.runs) out.push_back(run.kind + ": " + run.command);
    return out;
  }

  // Counts occurrences, moving on by one character after a match, so overlapping ones count too:
  // "aa" is found twice in "aaa".
  static std::size_t Count(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
      ++n;
    return n;
  }

  DoorHarness h;
  std::vector<std::string> sent_at_run;
};

TEST_F(DownloadTest, RunsTheArchiverThenTheChosenTransfer) {
  struct Case {
    std::string answer;
    std::string transfer;
  };
  const std::vector<Case> cases = {
      {"Z\r", "dsz port 2 pB4096 ha bo z pb1 sz -r -m usatoday.zip"},
      {"z\r", "dsz port 2 pB4096 ha bo z pb1 sz -r -m usatoday.zip"},
      {"X\r", "dsz port 2 pB4096 sx -k usatoday.zip"},
      {"y\r", "dsz port 2 pB4096 sb -k usatoday.zip"},
      {"C\r", "dsz port 2 pB4096 sx usatoday.zip"},
      {"g\r", "dsz port 2 pB4096 sb -g usatoday.zip"},
  };
  for (const Case& c : cases) {
    // Runs pile up in the harness over several downloads. Without the clearing, the second case
    // would compare four entries with the expected two.
    h.processes.runs.clear();
    Download(c.answer);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"quiet: PKZIP -U usatoday *.usa",
                                                    "link: " + c.transfer}))
        << c.answer;
  }
}

// The abort has to come before the archiver starts, not just before the transfer. Output is not
// cleared between the two answers, so the final count covers "A" and "a" together.
TEST_F(DownloadTest, AbortTouchesNothing) {
  Download("A\r");
  EXPECT_TRUE(h.processes.runs.empty());
  EXPECT_FALSE(h.dir.Exists("usatoday.log"));
  Download("a\r");
  EXPECT_TRUE(h.processes.runs.empty());
  EXPECT_EQ(Count(h.link.sent, "Invalid Menu Selection!"), 0u);
}

TEST_F(DownloadTest, AsksAgainAfterAnInvalidAnswer) {
  // Blanks around a letter, two letters, an unknown letter and Enter alone
  // are all invalid; the menu comes back each time until A.
  Download(" z\rZ \rZZ\rQ\r\rA\r");
  EXPECT_TRUE(h.processes.runs.empty());
  EXPECT_EQ(Count(h.link.sent, "Invalid Menu Selection!"), 5u);
  // "bort" is the text after the letter on the abort row and so counts how often the menu was
  // drawn: once at the start and once after each of the five invalid answers, 1 + 5 = 6.
  EXPECT_EQ(Count(h.link.sent, "bort"), 6u);
}

TEST_F(DownloadTest, InvalidAnswerShowsItsMessageForTwoSeconds) {
  h.link.QueueInput("Q\r", 10);
  h.link.QueueInput("A\r", 10);
  const std::int64_t start = h.clock.NowMs();
  DownloadArchive(h.door);
  // Measured on the fake clock, so the test itself does not wait. A lower bound is used because
  // the delays of the queued keys may add to the two seconds.
  EXPECT_GE(h.clock.NowMs() - start, 2000);
  // Both drawings of the menu are in the output, so a count of one also shows that the menu itself
  // sends no bell.
  EXPECT_EQ(Count(h.link.sent, "\a"), 1u);
}

TEST_F(DownloadTest, DrawsTheProtocolMenu) {
  Download("A\r");
  // ParseAnsiStream knows pieces and line ends and treats a clear-screen sequence as a failure.
  // Parsing therefore starts behind the first ESC[2J, which is four bytes long.
  const auto lines = ParseAnsiStream(h.link.sent.substr(h.link.sent.find("\x1b[2J") + 4));
  // Two empty lines, six protocol lines, an empty line and the prompt, then
  // the echoed answer.
  ASSERT_GE(lines.size(), 10u);
  const std::vector<std::pair<char, std::string>> rows = {
      {'Z', "modem"}, {'X', "modem-1K"}, {'Y', "modem"}, {'C', "RC/Xmodem"},
      {'G', "Ymodem-G (Reg. DSZ only)"}, {'A', "bort"}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The two empty lines take indexes 0 and 1. Screen rows count from 1, so protocol i is at
    // index i + 2 and on row i + 3: 'Z' with i = 0 is lines[2] on row 3.
    const auto& line = lines[i + 2];
    // A row is sent in four pieces because its colour changes three times. The sequences carry
    // attribute 1, which adds 8 to the base colour: SGR red is PC colour 4 and becomes 12 for the
    // letter, yellow is 6 and becomes 14 for the name.
    ASSERT_EQ(line.size(), 4u) << i;
    EXPECT_EQ(line[0].text, " (");
    EXPECT_EQ(line[0].foreground, 15);
    EXPECT_EQ(line[1].text, std::string(1, rows[i].first));
    EXPECT_EQ(line[1].foreground, 12);
    EXPECT_EQ(line[2].text, ")");
    EXPECT_EQ(line[2].foreground, 15);
    EXPECT_EQ(line[3].text, rows[i].second);
    EXPECT_EQ(line[3].foreground, 14);
    EXPECT_EQ(line[0].row, int(i) + 3);
    EXPECT_EQ(line[0].column, 1);
  }
  // Index 9 follows from 2 empty lines + 6 protocols + 1 empty line. The caller's echo may follow
  // on the same line, so a minimum number of pieces is asked for, not an exact one.
  ASSERT_GE(lines[9].size(), 1u);
  EXPECT_EQ(lines[9][0].text, " Your Selection? ");
  EXPECT_EQ(lines[9][0].foreground, 15);
  EXPECT_EQ(lines[9][0].row, 10);
}

TEST_F(DownloadTest, AnnouncesEachStepBeforeItRuns) {
  Download("X\r");
  // The checks below index both snapshots, so the test has to stop here if either program did not
  // run.
  ASSERT_EQ(sent_at_run.size(), 2u);
  const std::string zipping = "Zipping usatoday.zip - Please wait ...";
  const std::string starting = "Starting transfer of usatoday.zip";
  const std::string done = "Transfer completed. Please wait while I tidy up ...";
  EXPECT_NE(sent_at_run[0].find(zipping), std::string::npos);
  // The missing texts matter as much as the present ones: a message sent too early would show up
  // in the snapshot of the step before it.
  EXPECT_EQ(sent_at_run[0].find(starting), std::string::npos);
  EXPECT_NE(sent_at_run[1].find(starting), std::string::npos);
  EXPECT_EQ(sent_at_run[1].find(done), std::string::npos);
  EXPECT_NE(h.link.sent.find(done), std::string::npos);
  // Each message is the first thing on a cleared screen, two lines down.
  EXPECT_NE(h.link.sent.find("\x1b[3;1f\x1b[1;33;40m" + zipping + "\x1b[0m"), std::string::npos);
  EXPECT_NE(h.link.sent.find("\x1b[3;1f\x1b[1;31;40m" + starting + "\x1b[0m"), std::string::npos);
  EXPECT_NE(h.link.sent.find("\x1b[1;1f\x1b[1;37;40m" + done + "\x1b[0m"), std::string::npos);
}

TEST_F(DownloadTest, LogsEachDownloadOnItsOwnLine) {
  Download("X\r");
  EXPECT_EQ(h.dir.Read("usatoday.log"),
            "\"JOHN SMITH,03-14-1994,17:05,usatoday.zip,dsz port 2 pB4096 sx -k usatoday.zip\"\r\n");
  // The record keeps the last line as it was built, without the "\r\n" that the file gets.
  EXPECT_EQ(h.door.rec.ScratchText,
            "\"JOHN SMITH,03-14-1994,17:05,usatoday.zip,dsz port 2 pB4096 sx -k usatoday.zip\"");
  Download("z\r");
  EXPECT_EQ(h.dir.Read("usatoday.log"),
            "\"JOHN SMITH,03-14-1994,17:05,usatoday.zip,dsz port 2 pB4096 sx -k usatoday.zip\"\r\n"
            "\"JOHN SMITH,03-14-1994,17:05,usatoday.zip,dsz port 2 pB4096 ha bo z pb1 sz -r -m "
            "usatoday.zip\"\r\n");
}

TEST_F(DownloadTest, WritesNamesWithCommasAndADoubleQuoteAsASingleOne) {
  // One name with both characters: the comma must survive and the double quote, which would close
  // the quoted item, must turn into a single one.
  h.door.rec.UserName = "O\"BRIEN, PAT";
  Download("C\r");
  EXPECT_EQ(h.dir.Read("usatoday.log"),
            "\"O'BRIEN, PAT,03-14-1994,17:05,usatoday.zip,dsz port 2 pB4096 sx usatoday.zip\"\r\n");
}

TEST_F(DownloadTest, AppendsToAnExistingLog) {
  // The earlier record must come back byte for byte in front of the new one; opening the log for
  // writing from the start would lose it.
  h.dir.Write("usatoday.log", "\"EARLIER CALLER,03-13-1994,09:00,usatoday.zip,dsz port 1 pB4096 sx usatoday.zip\"\r\n");
  Download("Y\r");
  EXPECT_EQ(h.dir.Read("usatoday.log"),
            "\"EARLIER CALLER,03-13-1994,09:00,usatoday.zip,dsz port 1 pB4096 sx usatoday.zip\"\r\n"
            "\"JOHN SMITH,03-14-1994,17:05,usatoday.zip,dsz port 2 pB4096 sb -k usatoday.zip\"\r\n");
}

// A local session has no receiver: the archive is built, its place is
// shown, and no transfer is tried or logged.
TEST_F(DownloadTest, InLocalModeTheArchiveIsBuiltAndItsPlaceShown) {
  h.door.rec.LocalMode = 1;
  h.door.rec.ComPort = 1;
  // A local session is answered at the console, so the key is queued there and not on the link. It
  // is no protocol letter, as no menu is shown.
  h.console.QueueKey("\r", 10);
  DownloadArchive(h.door);
  EXPECT_EQ(Commands(), std::vector<std::string>{"quiet: PKZIP -U usatoday *.usa"});
  EXPECT_FALSE(h.dir.Exists("usatoday.log")) << "nothing was sent";
  std::string screen;
  // Nothing goes out on the link in local mode, so the text is read from the door's own screen
  // model, row by row.
  for (int row = 1; row <= 23; ++row) screen += h.door.screen.RowText(row) + "\n";
  EXPECT_NE(screen.find("usatoday.zip is ready in this folder:"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" " + std::filesystem::current_path().string() + "/usatoday.zip"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("A local session has no caller to send it to."), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Your Selection?"), std::string::npos) << "no protocol to choose";
  EXPECT_TRUE(h.link.sent.empty());
}

// A transfer adapter killed before its clean-up left the folder it named:
// the door removes it once the program has ended, and nothing else.
TEST_F(DownloadTest, TheFolderTheAdapterNamedIsRemovedAfterTheTransfer) {
  const std::string named = h.dir.path() + "/.dsz.Ab12Cd";
  std::filesystem::create_directory(named);
  // The folder holds a file, so a removal that works on empty folders alone would leave it behind.
  h.dir.Write(".dsz.Ab12Cd/usatoday.zip", "archive");
  // A second folder with the same kind of name catches a clean-up that deletes by pattern. The
  // folder to remove must be the one named in the program's output.
  std::filesystem::create_directory(h.dir.path() + "/.dsz.Other1");
  ProgramResult stopped;
  stopped.end = ProgramResult::End::kStopped;
  stopped.reason = "no data moved for 45 seconds";
  // This text is where the door learns the folder's path, so its wording and the path after it
  // belong to the contract with the adapter.
  stopped.diagnostics = "dsz: sending from " + named;
  h.processes.results["link"] = stopped;
  Download("X\r");
  EXPECT_FALSE(std::filesystem::exists(named));
  EXPECT_TRUE(std::filesystem::exists(h.dir.path() + "/.dsz.Other1")) << "another node's folder stays";
}

TEST_F(DownloadTest, CarriesOnWhenTheLogCannotBeWritten) {
  // A folder under the log's name makes opening it for writing fail whatever rights the test
  // account has, unlike a read-only file, which a privileged user could still write.
  std::filesystem::create_directory(h.dir.path() + "/usatoday.log");
  const auto exit = h.RunToExit([&] { Download("X\r"); });
  // RunToExit gives an exit code when the code under test ends the program. No value means that
  // DownloadArchive returned normally and the call goes on.
  EXPECT_FALSE(exit.has_value());
  EXPECT_EQ(h.processes.runs.size(), 2u);
  EXPECT_TRUE(std::filesystem::is_directory(h.dir.path() + "/usatoday.log"));
  EXPECT_FALSE(h.dir.Exists("WICKET.ERR"));
}

TEST_F(DownloadTest, DropsWhatTheTransferLeftOnTheLine) {
  // Replaces the fixture's hook. The bytes are queued with no delay, so they are waiting when the
  // transfer returns and, unless dropped, could be read as typing at the next prompt.
  h.processes.on_run = [this](const FakeProcessRunner::Run& run) {
    // The caller's receiver sends its last frames after the sender is done.
    if (run.kind == "link") h.link.QueueInput("**\x18\x18OO", 0);
  };
  Download("Z\r");
  EXPECT_FALSE(h.link.InputDue());
}

// A failed or ended program is no download: the caller is told, nothing
// goes into the download log, and the sysop's log names the program and the
// cause.
TEST_F(DownloadTest, AFailedProgramIsToldNotLoggedAndNotedForTheHost) {
  struct Case {
    const char* kind;
    ProgramResult result;
    std::size_t runs;
    std::string note;
  };
  ProgramResult missing;
  // A shell ends with status 127 when it cannot find the command. The program was thus started
  // through a shell that exited normally, and the code is what marks it as not found.
  missing.end = ProgramResult::End::kExited;
  missing.code = 127;
  missing.diagnostics = "sh: 1: PKZIP: not found";
  ProgramResult killed;
  killed.end = ProgramResult::End::kSignalled;
  killed.code = 9;
  // A failed archiver stops the download before the transfer, hence one run; a failed transfer
  // comes second, hence two. A default ProgramResult stands for a program that could not be
  // started.
  const std::vector<Case> cases = {
      {"quiet", missing, 1, "archiver \"PKZIP\": not found (exit status 127): sh: 1: PKZIP: not found"},
      {"quiet", ProgramResult{}, 1, "archiver \"PKZIP\": could not be started"},
      {"link", killed, 2, "transfer program \"dsz\": killed by signal 9"},
  };
  testing::MemoryLogSink log;
  h.door.sysopLog.sink = &log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    h.processes.runs.clear();
    log.records.clear();
    h.door.sysopLog.failures.clear();
    h.processes.results.clear();
    // The result is set for one kind of program. In the "link" case the archiver has no entry and
    // counts as successful, otherwise the transfer would not be reached.
    h.processes.results[c.kind] = c.result;
    h.link.sent.clear();
    Download("X\r");
    EXPECT_EQ(h.processes.runs.size(), c.runs);
    EXPECT_NE(h.link.sent.find("\x1b[1;31;40mSorry, the download did not take place."), std::string::npos)
        << ::testing::PrintToString(h.link.sent);
    EXPECT_EQ(h.link.sent.find("Transfer completed"), std::string::npos);
    EXPECT_FALSE(h.dir.Exists("usatoday.log"));
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_NE(log.records[0].find(" failure: " + c.note), std::string::npos) << log.records[0];
  }
}

// While the transfer runs the door's watch ends it once no byte has moved
// either way for the stated time, or when the caller sends the cancel
// sequence; traffic in either direction counts as progress.
TEST_F(DownloadTest, TheWatchEndsAStalledOrCancelledTransfer) {
  std::vector<std::string> reasons;
  h.processes.on_run = [&](const FakeProcessRunner::Run& run) {
    if (run.kind != "link") return;
    // Makes one turn of the watch by hand: `from` is what the caller sent since the last turn,
    // `to` the number of bytes sent to them. An empty answer lets the transfer go on; other text
    // is the reason to end it.
    auto watch = [&](std::string_view from, std::size_t to) { return run.watch(ProgramTraffic{from, to}); };
    reasons.push_back(watch("", 0));
    h.clock.Advance(30000);
    reasons.push_back(watch("", 512));  // the sender's blocks: progress
    // The 512 bytes restarted the stall time. Without that, 30 + 44 = 74 seconds would be past the
    // limit and this turn would end the transfer.
    h.clock.Advance(44000);
    reasons.push_back(watch("", 0));
    reasons.push_back(watch("\x18\x18\x18\x18", 0));  // four: not yet a cancel
    // The 0x06 breaks the run of cancel bytes, so the count starts again and reaches four, not
    // eight. The single byte of the next turn makes five in a row, which shows that the count is
    // carried from one turn to the next.
    reasons.push_back(watch("\x06\x18\x18\x18\x18", 0));
    reasons.push_back(watch("\x18", 0));
    h.clock.Advance(46000);
    reasons.push_back(watch("", 0));
  };
  Download("X\r");
  EXPECT_EQ(reasons, (std::vector<std::string>{"", "", "", "", "", std::string(kReceiverCancelled),
                                                "no data moved for 45 seconds"}));
}

// A batch whose receiver lost the last acknowledgement: every block went out
// and the sender waits on for the answer, about eleven minutes on its own.
// The watch, turning as the real runner turns it, ends the transfer 45
// seconds after the last byte moved; the caller is told, nothing goes into
// the download log, and the host's log says why.
TEST_F(DownloadTest, ASenderLeftWaitingForItsLastAcknowledgementIsEndedAfterTheStall) {
  // Steps at the interval of the real runner, so the fake sees the watch as often as a live
  // transfer would.
  constexpr int kTurnMs = PosixProcessRunner::kWatchIntervalMs;
  std::int64_t quiet_for = 0;
  std::string reason;
  h.processes.on_run = [&](const FakeProcessRunner::Run& run) {
    if (run.kind != "link") return;
    for (int block = 0; block < 40; ++block) {
      h.clock.Advance(kTurnMs);
      // ASSERT_EQ leaves just the lambda, not the test, and needs a lambda that returns nothing.
      // The one byte received and the 1029 sent restart the stall time on each turn.
      ASSERT_EQ(h.processes.Watch(run, "\x06", 1029), "");
    }
    // The bound of eleven minutes keeps the loop finite if the watch does not speak up.
    while (reason.empty() && quiet_for < 11 * 60 * 1000) {
      h.clock.Advance(kTurnMs);
      quiet_for += kTurnMs;
      reason = h.processes.Watch(run);
    }
  };
  testing::MemoryLogSink log;
  h.door.sysopLog.sink = &log;
  Download("Y\r");
  EXPECT_EQ(reason, "no data moved for 45 seconds");
  // An exact match needs a limit that counts as reached at 45000 ms and an interval that divides
  // it evenly. With 700 ms, for example, the 65th turn would report 45500.
  EXPECT_EQ(quiet_for, 45000);
  EXPECT_NE(h.link.sent.find("Sorry, the download did not take place."), std::string::npos);
  EXPECT_FALSE(h.dir.Exists("usatoday.log"));
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_NE(log.records[0].find(" failure: transfer program \"dsz\": the door stopped the sender: no data moved "
                                "for 45 seconds"),
            std::string::npos)
      << log.records[0];
}

// F8 and the end of the caller's time end the transfer and then the call.
TEST_F(DownloadTest, TheSysopsF8DuringTheTransferEndsTheCall) {
  h.processes.on_run = [&](const FakeProcessRunner::Run& run) {
    if (run.kind != "link") return;
    // A first turn without a key must let the transfer go on, so the reason in the second turn can
    // be put down to F8.
    EXPECT_EQ(h.processes.Watch(run), "");
    h.console.QueueExtendedKey(0x42);
    EXPECT_EQ(h.processes.Watch(run), "the sysop threw the caller out");
    // Taken after the watch has given its reason. What lies beyond this length in the final output
    // was sent once the transfer had ended, which is the part checked for the farewell.
    sent_at_run.push_back(h.link.sent);
  };
  h.link.QueueInput("X\r", 10);
  // The call ends by an exception thrown through DownloadArchive, so the message about a failed
  // download is skipped along with the log.
  EXPECT_THROW(DownloadArchive(h.door), ProgramExit);
  ASSERT_FALSE(sent_at_run.empty());
  const std::string after = h.link.sent.substr(sent_at_run.back().size());
  EXPECT_NE(after.find("Thank you for using"), std::string::npos) << ::testing::PrintToString(after);
  EXPECT_EQ(after.find("Sorry, the download"), std::string::npos);
  EXPECT_FALSE(h.dir.Exists("usatoday.log"));
}

TEST_F(DownloadTest, TheCallersTimeRunningOutDuringTheTransferEndsTheCall) {
  h.processes.on_run = [&](const FakeProcessRunner::Run& run) {
    if (run.kind != "link") return;
    EXPECT_EQ(h.processes.Watch(run), "");
    h.console.QueueExtendedKey(0x50);  // Down: five minutes taken, again and again
    // With the key above that makes thirteen presses, 65 minutes taken, handled within one Watch
    // call. A harness that gave the caller more time than that would need more presses here.
    for (int i = 0; i < 12; ++i) h.console.QueueExtendedKey(0x50);
    EXPECT_EQ(h.processes.Watch(run), "the caller's time ran out");
  };
  h.link.QueueInput("X\r", 10);
  EXPECT_THROW(DownloadArchive(h.door), ProgramExit);
  EXPECT_NE(h.link.sent.find("Sorry, but your time has expired!"), std::string::npos);
}

}  // namespace
}  // namespace gazette
