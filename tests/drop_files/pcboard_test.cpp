/*
 * Checks how the door reads a call from PCBOARD.SYS or USERS.SYS and writes it back, comparing
 * whole files byte by byte. Builder functions make one consistent sample node, PcbFiles holds its
 * four files, and a test changes some of them before they are stored in a MemoryCall or in a
 * DoorHarness directory. The reader then fills a SessionRecord, the test changes fields of it, and
 * the writer's result is compared with an Expected that starts from the same samples. The
 * in-memory path shows field rules and round trips, while the harness path also shows exit codes,
 * WICKET.ERR, screen, bells and clock. A write-back always follows a read in the same call or
 * harness, because the writer needs what the reader took.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "drop_files/drop_file_fixtures.h"

namespace gazette::testing {
namespace {

// The PCBOARD.SYS record of a remote call by JOHN SMITH, record 2 of the
// user file, with the times, the conference and the language set as well.
std::string PcboardSys() {
  // The argument is the caller's user record number. Record 2 starts at byte 400 of the user file,
  // which is why later tests add 400 to the offsets used in UserRecord.
  std::string sys = PcboardSysCall(2);
  // 690 minutes after midnight is 11 * 60 + 30, which the reader also gives as the text "11:30".
  PutLe16(sys, 52, 690);
  // Offset 54 is where the writer puts MinutesOnline. A test that writes back 5 here, and 55
  // minutes remaining at offset 109, therefore expects these bytes unchanged.
  PutLe16(sys, 54, 5);
  PutLe16(sys, 61, 60);
  // The allowance is counted in units of 1024 bytes, so 512 is read as 524288 bytes.
  PutLe16(sys, 63, 512);
  PutText(sys, 65, 1, "3");
  PutText(sys, 80, 4, ".SPA");
  sys[111] = 4;
  return sys;
}

// Builds one 400-byte user record. The named fields are the same for whatever salt is passed, so
// only the pattern bytes around them can show that a neighbouring record was read or overwritten.
std::string UserRecord(unsigned salt) {
  std::string user = PatternRecord(400, salt);
  PutText(user, 25, 24, "SPRINGFIELD, IL");
  PutText(user, 61, 13, "217-555-3434");
  PutText(user, 74, 13, "217-555-1212");
  // Dates in the user file are year, month, day in two digits each; the reader turns this one into
  // "12-05-93" and the writer turns it back.
  PutText(user, 87, 6, "931205");
  PutText(user, 98, 1, "Y");
  PutText(user, 99, 1, "Z");
  PutText(user, 101, 6, "940301");
  user[107] = char(30);
  PutLe16(user, 108, 42);
  user[110] = char(23);
  PutLe16(user, 111, 5);
  PutLe16(user, 113, 7);
  PutText(user, 123, 30, "LIKES NEWS");
  PutLe16(user, 183, 12);
  PutText(user, 185, 6, "991231");
  return user;
}

// Three records; the caller's is the second.
std::string UserFile() { return UserRecord(2) + UserRecord(3) + UserRecord(4); }

// A USERS.SYS record with NUL-padded texts.
std::string UsersSys() {
  // The values that also stand in UserRecord must agree with it, because kSampleCaller is checked
  // after both kinds of read. The city differs on purpose of the check: "SPRINGFIELD" here against
  // "SPRINGFIELD, IL" there shows which file it came from.
  std::string users = PatternRecord(258, 9);
  users[39] = 0;
  // The length 10 must be given, since a plain literal would end at the NUL and lose the last
  // name.
  PutText(users, 40, 26, std::string("JOHN\0SMITH", 10), '\0');
  PutText(users, 66, 25, "SPRINGFIELD", '\0');
  PutText(users, 91, 13, "SECRET", '\0');
  PutText(users, 104, 14, "217-555-3434");
  PutText(users, 118, 14, "217-555-1212");
  PutText(users, 134, 6, "10:00 ");
  users[140] = 1;
  PutText(users, 141, 1, "Z");
  PutLe16(users, 145, 30);
  PutLe16(users, 147, 42);
  users[149] = 23;
  PutLe16(users, 150, 5);
  PutLe16(users, 152, 7);
  PutLe32(users, 154, 123456);
  PutText(users, 158, 31, "LIKES NEWS", '\0');
  PutLe16(users, 220, 12);
  PutLe16(users, 222, 0);
  PutLe16(users, 226, -3);
  PutLe32(users, 228, -100000);
  PutLe32(users, 232, 70000);
  // A value above 127 shows that the byte is read without a sign: it must come back as 200, not as
  // -56.
  users[236] = char(200);
  PutLe32(users, 250, -2);
  PutLe32(users, 254, 11);
  return users;
}

std::vector<std::string> PcbDat(const std::string& usersPath, const std::string& line78) {
  std::vector<std::string> lines(119);
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = "line " + std::to_string(i + 1);
  lines[28] = usersPath;
  lines[77] = line78;
  return lines;
}

// A PCBoard node directory: PCBOARD.SYS, PCBOARD.DAT and the user file in
// MAIN/USERS (named in PCBOARD.DAT as the host would, in capitals).
struct PcbFiles {
  std::string sys = PcboardSys();
  std::vector<std::string> dat = PcbDat("MAIN\\USERS", "0");
  std::string users = UserFile();
  std::string usersSys = UsersSys();

  void Write(DoorHarness& h, bool withUsersSys = false) const {
    h.dir.Write("PCBOARD.SYS", sys);
    h.dir.Write("PCBOARD.DAT", DosText(dat));
    // The name on disk is in small letters with a slash, while PCBOARD.DAT says MAIN\USERS. Tests
    // on the harness therefore pass only if the door maps DOS names to the real file.
    h.dir.Write("main/users", users);
    if (withUsersSys) h.dir.Write("USERS.SYS", usersSys);
  }
};

using Damage = std::function<void(DoorHarness&)>;

// The node's file `name` taken away.
Damage Removed(std::string name) {
  // The name is captured by value because the damage runs long after this function has returned.
  // Removing a missing file is no error to the library, so a mistyped name shows up only as a
  // reader or writer that did not fail.
  return [name](DoorHarness& h) { std::filesystem::remove(h.dir.path() + "/" + name); };
}

// `file` written as `record` with one 16-bit field changed.
Damage WithLe16(std::string file, std::string record, std::size_t offset, int value) {
  // The record is a copy of its own and is changed before it is captured, so the sample stays
  // intact. Running the result replaces the whole file that PcbFiles wrote earlier.
  PutLe16(record, offset, value);
  return [file, record](DoorHarness& h) { h.dir.Write(file, record); };
}

// Reads through the door from real files. The files must be on disk before the reader runs, and
// the reader ends the door on failure, so tests of failures go through Outcome instead of this
// helper.
void ReadPcb(DoorHarness& h, const PcbFiles& files) {
  files.Write(h);
  h.door.rec.DropFilePath = "PCBOARD.SYS";
  ReadPcboardSys(h.door);
}

void ReadUsers(DoorHarness& h, const PcbFiles& files) {
  files.Write(h, true);
  h.door.rec.DropFilePath = "USERS.SYS";
  ReadUsersSys(h.door);
}

// The same node in memory, under the names the readers ask for (the user
// file as PCBOARD.DAT names it).
void PutInMemory(MemoryCall& call, const PcbFiles& files, bool withUsersSys) {
  call.files.files = {{"PCBOARD.SYS", files.sys}, {"PCBOARD.DAT", DosText(files.dat)}, {"MAIN\\USERS", files.users}};
  if (withUsersSys) call.files.files["USERS.SYS"] = files.usersSys;
}

void ReadPcb(MemoryCall& call, const PcbFiles& files) {
  PutInMemory(call, files, false);
  call.rec.DropFilePath = "PCBOARD.SYS";
  // A failure arrives here as a thrown DropFileError, with no exit code and no log to look at.
  ReadFormatInMemory(call, kDropPcboardSys);
}

void ReadUsers(MemoryCall& call, const PcbFiles& files) {
  PutInMemory(call, files, true);
  call.rec.DropFilePath = "USERS.SYS";
  ReadFormatInMemory(call, kDropUsersSys);
}

// The caller both samples describe alike: PCBOARD.SYS with the user file,
// and USERS.SYS with the same files beside it.
const std::vector<ExpectedField> kSampleCaller = {
    {"UserName", &SessionRecord::UserName, "JOHN SMITH"},
    {"Password", &SessionRecord::Password, "SECRET"},
    {"ConnectSpeed", &SessionRecord::ConnectSpeed, "2400"},
    {"MinutesLeft", &SessionRecord::MinutesLeft, 55},
    {"DataPhone", &SessionRecord::DataPhone, "217-555-3434"},
    {"HomePhone", &SessionRecord::HomePhone, "217-555-1212"},
    {"LastDateOn", &SessionRecord::LastDateOn, "12-05-93"},
    {"LastScanDate", &SessionRecord::LastScanDate, "940301"},
    {"ExpireDate", &SessionRecord::ExpireDate, "991231"},
    {"ExpertMode", &SessionRecord::ExpertMode, "Y"},
    {"Protocol", &SessionRecord::Protocol, "Z"},
    {"SecurityLevel", &SessionRecord::SecurityLevel, 30},
    {"TimesOn", &SessionRecord::TimesOn, 42},
    {"PageLength", &SessionRecord::PageLength, 23},
    {"Uploads", &SessionRecord::Uploads, 5},
    {"Downloads", &SessionRecord::Downloads, 7},
    {"ElapsedToday", &SessionRecord::ElapsedToday, 12},
};

// Reads the untouched sample and checks the shared caller first, then what only this format
// supplies. The switches come out as -1 for on and 0 for off.
TEST(ReadPcboardSys, TakesTheCallAndTheUserRecord) {
  MemoryCall call;
  ReadPcb(call, PcbFiles{});
  const SessionRecord& r = call.rec;
  Fields(kSampleCaller)(r);
  EXPECT_EQ(r.DropFileType, 1);
  EXPECT_EQ(r.LocalDisplay, -1);
  EXPECT_EQ(r.PrinterOn, 0);
  EXPECT_EQ(r.PageBell, -1);
  EXPECT_EQ(r.CallerAlarm, 0);
  EXPECT_EQ(r.SysopFlagChar, "");
  EXPECT_EQ(r.ErrorCorrecting, 1);
  EXPECT_EQ(r.GraphicsMode, "Y");
  EXPECT_EQ(r.GraphicsOn, -1);
  EXPECT_EQ(r.NodeChat, "U");
  EXPECT_EQ(r.PortSpeed, "19200");
  EXPECT_EQ(r.UserRecord, 2);
  EXPECT_EQ(r.IsSysop, 0);
  EXPECT_EQ(r.FirstName, "JOHN");
  EXPECT_EQ(r.LogonMinute, 690);
  EXPECT_EQ(r.TimeOn, "11:30");
  EXPECT_EQ(r.TimeAllowed, 60);
  EXPECT_EQ(r.DownloadLimitBytes, 512 * 1024);
  EXPECT_EQ(r.Conference, "3");
  EXPECT_EQ(r.Language, ".SPA");
  EXPECT_EQ(r.NodeNumber, 4);
  EXPECT_EQ(r.ComPort, 2);
  EXPECT_EQ(r.UsersFilePath, "MAIN\\USERS");
  EXPECT_EQ(r.UserCity, "SPRINGFIELD, IL");
  // The user file pads with blanks and the reader keeps them: 10 characters of text and 20 blanks
  // fill the 30-byte field. The same comment from USERS.SYS comes without padding.
  EXPECT_EQ(r.UserComment, "LIKES NEWS" + std::string(20, ' '));
  const std::string sys = PcboardSys();
  // The raw record is kept in the session as read. The cast is needed because char may be signed,
  // and a byte such as 200 would then compare as -56 and never match.
  EXPECT_TRUE(std::equal(r.PcbSysRecord.begin(), r.PcbSysRecord.end(), sys.begin(),
                         [](std::uint8_t a, char b) { return a == std::uint8_t(b); }));
}

// Each row bends one input and checks one rule. The allowance is signed, so -2 gives -2 * 1024 =
// -2048. The last-call date is at 487, which is 400 + 87 in the caller's record; " 9312 " has a
// year and a month but no day and so gives "12--93", with the day's place left empty.
TEST(ReadPcboardSys, FieldRules) {
  const struct {
    const char* what;
    std::function<void(PcbFiles&)> change;
    std::function<void(const SessionRecord&)> check;
  } cases[] = {
      {"graphics 7 means no colour", [](PcbFiles& f) { f.sys[11] = '7'; },
       [](const SessionRecord& r) {
         EXPECT_EQ(r.GraphicsMode, "N");
         EXPECT_EQ(r.GraphicsOn, 0);
       }},
      {"user record 1 is the sysop",
       [](PcbFiles& f) {
         // Record numbers count from 1, so this one selects the first 400 bytes of the user file.
         // The sysop is known by the number alone, as the named fields are the same in each
         // record.
         PutLe16(f.sys, 23, 1);
         f.users = UserRecord(2) + UserFile();
       },
       [](const SessionRecord& r) { EXPECT_EQ(r.IsSysop, 1); }},
      {"blank sysop flag and line 78 -1 give X", [](PcbFiles& f) { f.dat[77] = " -1"; },
       [](const SessionRecord& r) { EXPECT_EQ(r.SysopFlagChar, "X"); }},
      {"blank sysop flag and line 78 0 stay empty", [](PcbFiles& f) { f.dat[77] = "0"; },
       [](const SessionRecord& r) { EXPECT_EQ(r.SysopFlagChar, ""); }},
      {"a sysop flag of its own is kept",
       [](PcbFiles& f) {
         f.sys[8] = 'S';
         f.dat[77] = "-1";
       },
       [](const SessionRecord& r) { EXPECT_EQ(r.SysopFlagChar, "S"); }},
      {"a connect speed in small letters", [](PcbFiles& f) { PutText(f.sys, 18, 5, "local"); },
       [](const SessionRecord& r) { EXPECT_EQ(r.ConnectSpeed, "LOCAL"); }},
      {"switch texts other than -1 are off",
       [](PcbFiles& f) {
         // Only the text "-1" turns a switch on. Other texts that look like a yes, such as "1" or
         // "Y", count as off.
         PutText(f.sys, 0, 2, "1 ");
         PutText(f.sys, 9, 2, "Y ");
       },
       [](const SessionRecord& r) {
         EXPECT_EQ(r.LocalDisplay, 0);
         EXPECT_EQ(r.ErrorCorrecting, 0);
       }},
      {"a port that is no digit is 0", [](PcbFiles& f) { f.sys[125] = ' '; },
       [](const SessionRecord& r) { EXPECT_EQ(r.ComPort, 0); }},
      {"a negative download allowance", [](PcbFiles& f) { PutLe16(f.sys, 63, -2); },
       [](const SessionRecord& r) { EXPECT_EQ(r.DownloadLimitBytes, -2048); }},
      {"a short last-call date", [](PcbFiles& f) { PutText(f.users, 487, 6, " 9312 "); },
       [](const SessionRecord& r) { EXPECT_EQ(r.LastDateOn, "12--93"); }},
      {"the user file path with trailing blanks", [](PcbFiles& f) { f.dat[28] = "MAIN\\USERS   "; },
       [](const SessionRecord& r) {
         // The session keeps the path with its blanks, yet the file is found under the name
         // without them. The blanks are thus dropped for opening only.
         EXPECT_EQ(r.UsersFilePath, "MAIN\\USERS   ");
         EXPECT_EQ(r.UserCity, "SPRINGFIELD, IL");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryCall call;
    PcbFiles files;
    // The change must come before the read, and each row gets fresh files and a fresh call so that
    // no change reaches the next row.
    c.change(files);
    ReadPcb(call, files);
    c.check(call.rec);
  }
}

TEST(ReadPcbDat, PcbdatInTheEnvironmentWinsForBothTypes) {
  for (const bool usersSys : {false, true}) {
    SCOPED_TRACE(usersSys ? "USERS.SYS" : "PCBOARD.SYS");
    DoorHarness h;
    PcbFiles files;
    // Writes the complete node first; the PCBOARD.DAT it leaves is then replaced by one too short
    // to read, so falling back to it would end in an error.
    files.Write(h, usersSys);
    // The PCBOARD.DAT beside the drop file would name no user file at all.
    h.dir.Write("PCBOARD.DAT", "short\r\n");
    h.dir.Write("CONFIG/BOARD.DAT", DosText(PcbDat("MAIN\\USERS", "-1")));
    h.environment.values["PCBDAT"] = "CONFIG\\BOARD.DAT";
    h.door.rec.DropFilePath = usersSys ? "USERS.SYS" : "PCBOARD.SYS";
    if (usersSys) {
      ReadUsersSys(h.door);
    } else {
      ReadPcboardSys(h.door);
    }
    EXPECT_EQ(h.door.rec.UsersFilePath, "MAIN\\USERS");
    EXPECT_EQ(h.door.rec.SysopFlagChar, "X");
  }
}

TEST(ReadPcbDat, FoundBesideTheDropFileInItsDirectory) {
  DoorHarness h;
  PcbFiles files;
  h.dir.Write("NODE1/PCBOARD.SYS", files.sys);
  h.dir.Write("NODE1/PCBOARD.DAT", DosText(files.dat));
  // The user file lies in the harness's own directory and not under NODE1: PCBOARD.DAT is looked
  // for beside the drop file, but the path inside it is not taken relative to NODE1.
  h.dir.Write("main/users", files.users);
  h.door.rec.DropFilePath = "NODE1\\PCBOARD.SYS";
  ReadPcboardSys(h.door);
  EXPECT_EQ(h.door.rec.UserCity, "SPRINGFIELD, IL");
}

TEST(ReadPcboardSys, AnEmptyConnectSpeedEndsTheDoorSilently) {
  for (const bool usersSys : {false, true}) {
    SCOPED_TRACE(usersSys ? "USERS.SYS" : "PCBOARD.SYS");
    DoorHarness h;
    PcbFiles files;
    PutText(files.sys, 18, 5, "");
    files.Write(h, usersSys);
    h.dir.Write("GAZETTE.CFG", "x\r\n");
    // An open configuration is needed so that the null pointer checked below proves the reader
    // closed it on the way out.
    h.door.config = std::make_unique<TextFileReader>(h.door.os.files.OpenText("GAZETTE.CFG"));
    h.door.rec.DropFilePath = usersSys ? "USERS.SYS" : "PCBOARD.SYS";
    const std::int64_t before = h.clock.NowMs();
    EXPECT_EQ(Outcome(h, usersSys ? ReadUsersSys : ReadPcboardSys), 0);
    EXPECT_EQ(h.door.config, nullptr);
    EXPECT_FALSE(h.dir.Exists("WICKET.ERR"));
    EXPECT_EQ(h.clock.NowMs(), before);
    EXPECT_EQ(h.console.bells, 0);
    EXPECT_EQ(h.door.screen.RowText(1), std::string(80, ' '));
  }
}

// A record without a connect speed describes no call: nothing else of it is
// taken, so the log's failure record names no node and the call no caller.
TEST(ReadPcboardSys, NothingElseOfARecordWithoutACallIsRead) {
  for (const bool usersSys : {false, true}) {
    SCOPED_TRACE(usersSys ? "USERS.SYS" : "PCBOARD.SYS");
    MemoryCall call;
    PcbFiles files;
    PutText(files.sys, 18, 5, "");
    PutInMemory(call, files, usersSys);
    call.rec.DropFilePath = usersSys ? "USERS.SYS" : "PCBOARD.SYS";
    try {
      ReadFormatInMemory(call, usersSys ? kDropUsersSys : kDropPcboardSys);
      ADD_FAILURE() << "the reader took a record without a call";
    } catch (const DropFileError& failure) {
      EXPECT_EQ(failure.kind, DropFileError::Kind::kNoCall);
    }
    // The port speed is set although the call is refused, so it is taken before the check of the
    // connect speed. The fields checked after it must still have their initial values.
    EXPECT_EQ(call.rec.PortSpeed, "19200");
    EXPECT_EQ(call.rec.NodeNumber, 0);
    EXPECT_EQ(call.rec.UserName, "");
    EXPECT_EQ(call.rec.FirstName, "");
    EXPECT_EQ(call.rec.LocalDisplay, 0);
  }
}

// A damaged node: the reader ends the door with one logged error whose place
// names the file concerned.
struct DamagedNodeCase {
  const char* what;
  Damage damage;
  int code;
  int place;
};

// Writes a complete node, applies one damage and expects exit code 0 with exactly one logged
// error. Each case needs its own harness, since a second error in the same WICKET.ERR would break
// that count.
void ExpectReadFailsFor(bool usersSys, const std::vector<DamagedNodeCase>& cases) {
  for (const DamagedNodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    DoorHarness h;
    PcbFiles{}.Write(h, usersSys);
    c.damage(h);
    h.door.rec.DropFilePath = usersSys ? "USERS.SYS" : "PCBOARD.SYS";
    EXPECT_EQ(Outcome(h, usersSys ? ReadUsersSys : ReadPcboardSys), 0);
    ExpectOneLoggedError(h, c.code, c.place);
  }
}

// The code tells what went wrong: 53 for a missing file, 62 for one that is too short, 63 for a
// record number below 1. The place tells which file: 50 for PCBOARD.SYS, 60 for PCBOARD.DAT, 70
// for the user file. The short cases miss by the least possible amount: 127 bytes of 128, and 400
// + 399 = 799 bytes where record 2 needs 800.
TEST(ReadPcboardSys, FailuresNameTheFileConcerned) {
  ExpectReadFailsFor(
      false,
      {
          {"no PCBOARD.SYS", Removed("PCBOARD.SYS"), 53, 50},
          {"a PCBOARD.SYS of 127 bytes",
           [](DoorHarness& h) { h.dir.Write("PCBOARD.SYS", PcboardSys().substr(0, 127)); }, 62, 50},
          {"no PCBOARD.DAT", Removed("PCBOARD.DAT"), 53, 60},
          {"a PCBOARD.DAT of 118 lines",
           [](DoorHarness& h) { h.dir.Write("PCBOARD.DAT", DosText(FirstLines(PcbDat("MAIN\\USERS", "0"), 118))); }, 62,
           60},
          {"no user file", Removed("main/users"), 53, 70},
          {"a user file without the caller's record",
           [](DoorHarness& h) { h.dir.Write("main/users", UserRecord(2) + UserRecord(3).substr(0, 399)); }, 62, 70},
          {"a user record number 0", WithLe16("PCBOARD.SYS", PcboardSys(), 23, 0), 63, 70},
          {"a negative user record number", WithLe16("PCBOARD.SYS", PcboardSys(), 23, -5), 63, 70},
      });
}

TEST(ReadUsersSys, TakesTheCallerFromUsersSys) {
  MemoryCall call;
  ReadUsers(call, PcbFiles{});
  const SessionRecord& r = call.rec;
  EXPECT_EQ(r.DropFileType, 2);
  // The same caller: speed and minutes from PCBOARD.SYS, the dates from the
  // user file, the rest from USERS.SYS.
  Fields(kSampleCaller)(r);
  // From PCBOARD.SYS, without its type-1 fields.
  EXPECT_EQ(r.Language, "");
  // From USERS.SYS.
  EXPECT_EQ(r.UserCity, "SPRINGFIELD");
  // Offsets 154, 228 and 232 hold signed 32-bit numbers; 123456, -100000 and 70000 do not fit 16
  // bits, so a reader that took only two bytes would fail here.
  EXPECT_EQ(r.UsersSysField154, 123456);
  EXPECT_EQ(r.UserComment, "LIKES NEWS");
  EXPECT_EQ(r.UserInfoLine10, -3);
  EXPECT_EQ(r.UsersSysField228, -100000);
  EXPECT_EQ(r.UsersSysField232, 70000);
  EXPECT_EQ(r.UsersSysField236, 200);
  EXPECT_EQ(r.UsersSysField250, -2);
  EXPECT_EQ(r.MessagesLeft, 11);
}

// Only the byte 1 means expert; 0, 2 and 255 all give "N". The name shows how NULs are treated:
// each becomes a blank, then the ends are trimmed.
TEST(ReadUsersSys, ExpertByteAndNames) {
  const struct {
    std::uint8_t expert;
    const char* expected;
  } cases[] = {{1, "Y"}, {0, "N"}, {2, "N"}, {255, "N"}};
  for (const auto& c : cases) {
    MemoryCall call;
    PcbFiles files;
    files.usersSys[140] = char(c.expert);
    // The 16 characters include a leading NUL, which is trimmed away, and two NULs after MARY,
    // which stay as two blanks.
    PutText(files.usersSys, 40, 26, std::string("\0MARY\0\0ANN\0JONES", 16), '\0');
    ReadUsers(call, files);
    EXPECT_EQ(call.rec.ExpertMode, c.expected) << int(c.expert);
    EXPECT_EQ(call.rec.UserName, "MARY  ANN JONES");
  }
}

// A PCBOARD.SYS that is too short is handled differently here than when it is the drop file
// itself: the door shows a message, rings once, waits four seconds and logs nothing. A missing one
// is still logged, as error 53 at place 80.
TEST(ReadUsersSys, AShortPcboardSysBesideItEndsTheDoorWithAMessage) {
  DoorHarness h;
  PcbFiles files;
  files.sys = files.sys.substr(0, 100);
  files.Write(h, true);
  h.door.rec.DropFilePath = "USERS.SYS";
  const std::int64_t before = h.clock.NowMs();
  EXPECT_EQ(Outcome(h, ReadUsersSys), 0);
  EXPECT_EQ(h.door.screen.RowText(1).substr(0, 25), "Error reading PCBOARD.SYS");
  EXPECT_EQ(h.console.bells, 1);
  EXPECT_EQ(h.clock.NowMs() - before, 4000);
  EXPECT_FALSE(h.dir.Exists("WICKET.ERR"));
}

// The places differ from those of a PCBOARD.SYS host, 80 for PCBOARD.SYS, 100 for the user file
// and 110 for USERS.SYS, except that PCBOARD.DAT is reported at 60 by both readers.
TEST(ReadUsersSys, FailuresNameTheFileConcerned) {
  ExpectReadFailsFor(true, {
                               {"no PCBOARD.SYS beside", Removed("PCBOARD.SYS"), 53, 80},
                               {"no PCBOARD.DAT", Removed("PCBOARD.DAT"), 53, 60},
                               {"no user file", Removed("main/users"), 53, 100},
                               {"no USERS.SYS", Removed("USERS.SYS"), 53, 110},
                               {"a USERS.SYS of 257 bytes",
                                [](DoorHarness& h) { h.dir.Write("USERS.SYS", UsersSys().substr(0, 257)); }, 62, 110},
                           });
}

// What the PCBoard writers must leave: the user file with the caller's
// record changed, PCBOARD.SYS with the call's fields changed.
struct Expected {
  // Starting from the unchanged samples means that any byte a test does not patch must have been
  // preserved by the writer, pattern bytes and neighbouring records included.
  std::string sys = PcboardSys();
  std::string users = UserFile();
  std::string usersSys = UsersSys();
};

void ExpectFiles(const DoorHarness& h, const Expected& e, bool withUsersSys) {
  EXPECT_EQ(h.dir.Read("PCBOARD.SYS"), e.sys);
  EXPECT_EQ(h.dir.Read("main/users"), e.users);
  if (withUsersSys) {
    EXPECT_EQ(h.dir.Read("USERS.SYS"), e.usersSys);
  }
}

void ExpectFiles(const MemoryCall& call, const Expected& e, bool withUsersSys) {
  EXPECT_EQ(call.files.files.at("PCBOARD.SYS"), e.sys);
  EXPECT_EQ(call.files.files.at("MAIN\\USERS"), e.users);
  if (withUsersSys) {
    EXPECT_EQ(call.files.files.at("USERS.SYS"), e.usersSys);
  }
}

// Changes a handful of fields and expects only their bytes to differ. The switches go back as two
// characters, " 0" or "-1", and "03-14-94" returns to the user file as 940314.
TEST(WritePcboardSys, RoundTripWithTheSessionsChanges) {
  MemoryCall call;
  ReadPcb(call, PcbFiles{});
  SessionRecord& r = call.rec;
  r.MinutesOnline = 42;
  r.MinutesRemaining = 48;
  r.LocalDisplay = 0;
  r.PrinterOn = kYes;
  r.SecurityLevel = 100;
  r.LastDateOn = "03-14-94";
  WriteFormatInMemory(call, kDropPcboardSys);

  Expected e;
  PutText(e.sys, 0, 2, " 0");
  PutText(e.sys, 2, 2, "-1");
  PutLe16(e.sys, 54, 42);
  PutLe16(e.sys, 109, 48);
  PutText(e.users, 400 + 87, 6, "940314");
  e.users[400 + 107] = char(100);
  PutText(e.users, 400 + 123, 30, "LIKES NEWS");
  ExpectFiles(call, e, false);
  // The writer converts the allowance to units of 1024 for the file and must leave the session's
  // own value in bytes.
  EXPECT_EQ(r.DownloadLimitBytes, 512 * 1024);
}

// Most rows set 5 minutes used and 55 remaining, the values the sample already holds at offsets 54
// and 109, so that the time fields stay as they were and only the row's own change shows.
TEST(WritePcboardSys, WriterForms) {
  const struct {
    const char* what;
    std::function<void(PcbFiles&)> read;
    std::function<void(SessionRecord&)> change;
    std::function<void(Expected&)> expect;
  } cases[] = {
      {"no change but the minutes", [](PcbFiles&) {},
       [](SessionRecord& r) {
         r.MinutesOnline = 5;
         r.MinutesRemaining = 55;
       },
       [](Expected&) {}},
      {"graphics 7 goes back as N", [](PcbFiles& f) { f.sys[11] = '7'; },
       [](SessionRecord& r) {
         r.MinutesOnline = 5;
         r.MinutesRemaining = 55;
       },
       [](Expected& e) { e.sys[11] = 'N'; }},
      {"the default sysop flag is written", [](PcbFiles& f) { f.dat[77] = "-1"; },
       [](SessionRecord& r) {
         r.MinutesOnline = 5;
         r.MinutesRemaining = 55;
       },
       [](Expected& e) { e.sys[8] = 'X'; }},
      {"texts are cut or padded to their fields", [](PcbFiles&) {},
       [](SessionRecord& r) {
         r.MinutesOnline = 5;
         r.MinutesRemaining = 55;
         r.UserCity = "A CITY NAME LONGER THAN TWENTY-FOUR";
         r.Protocol = "";
         r.Language = " X ";
         r.NodeChat = "";
       },
       [](Expected& e) {
         // The 35-character city is cut after 24 characters, which leaves the blank after THAN as
         // the last one.
         PutText(e.users, 400 + 25, 24, "A CITY NAME LONGER THAN ");
         e.users[400 + 99] = ' ';
         // The blanks around the language are trimmed before the field is padded to its four
         // bytes, so " X " is stored with X first.
         PutText(e.sys, 80, 4, "X");
         e.sys[12] = ' ';
       }},
      {"levels 0 and 255 fit their byte", [](PcbFiles&) {},
       [](SessionRecord& r) {
         r.MinutesOnline = 5;
         r.MinutesRemaining = 55;
         r.SecurityLevel = 255;
         r.PageLength = 0;
       },
       [](Expected& e) {
         e.users[400 + 107] = char(255);
         e.users[400 + 110] = 0;
       }},
      {"counts beyond 16 bits keep their low 16 bits", [](PcbFiles&) {},
       [](SessionRecord& r) {
         r.MinutesOnline = 5;
         r.MinutesRemaining = 55;
         // 65545 is 65536 + 9, of which the 16-bit field keeps 9. Counts wrap silently, whereas
         // levels too large for their byte are refused.
         r.Uploads = 65536 + 9;
       },
       [](Expected& e) { PutLe16(e.users, 400 + 111, 9); }},
      {"the switches and the allowance", [](PcbFiles&) {},
       [](SessionRecord& r) {
         r.MinutesOnline = 5;
         r.MinutesRemaining = 55;
         r.PageBell = 0;
         r.CallerAlarm = kYes;
         // The 1023 bytes beyond 100 full units are dropped, not rounded up to 101.
         r.DownloadLimitBytes = 100 * 1024 + 1023;
       },
       [](Expected& e) {
         PutText(e.sys, 4, 2, " 0");
         PutText(e.sys, 6, 2, "-1");
         PutLe16(e.sys, 63, 100);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryCall call;
    PcbFiles files;
    // Despite its name this member does no reading: it changes the input files, and ReadPcb does
    // the reading afterwards.
    c.read(files);
    ReadPcb(call, files);
    c.change(call.rec);
    WriteFormatInMemory(call, kDropPcboardSys);
    Expected e;
    // The baseline is the input as the row changed it. The row's expected changes come last so
    // that they override it.
    e.sys = files.sys;
    e.users = files.users;
    // The comment field is written back padded, as it was read.
    c.expect(e);
    ExpectFiles(call, e, false);
  }
}

// Security level and page length are stored in one byte each, so a value outside 0 to 255 is
// refused with error 5. The check has to come before the first write, or the node would be left
// with some files updated and others not.
TEST(WritePcboardSys, ALevelNoByteCanHoldLeavesEveryFileAlone) {
  const struct {
    const char* what;
    std::function<void(SessionRecord&)> change;
  } cases[] = {
      {"security level 256", [](SessionRecord& r) { r.SecurityLevel = 256; }},
      {"security level -1", [](SessionRecord& r) { r.SecurityLevel = -1; }},
      {"page length 300", [](SessionRecord& r) { r.PageLength = 300; }},
  };
  for (const bool usersSys : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (usersSys ? " (USERS.SYS)" : " (PCBOARD.SYS)"));
      DoorHarness h;
      if (usersSys) {
        ReadUsers(h, PcbFiles{});
      } else {
        ReadPcb(h, PcbFiles{});
      }
      c.change(h.door.rec);
      // The sample has 55 minutes remaining, so a PCBOARD.SYS written before the refusal would
      // differ from the sample and be caught.
      h.door.rec.MinutesRemaining = 1;
      EXPECT_EQ(Outcome(h, usersSys ? WriteUsersSys : WritePcboardSys), 0);
      ExpectOneLoggedError(h, 5, usersSys ? 9923 : 9920);
      ExpectFiles(h, Expected{}, usersSys);
    }
  }
}

// A file of the node gone between the read and the write-back: the writer
// logs the failure at the place that names the file, and a record is never
// written into a new file.
struct GoneFileCase {
  const char* what;
  const char* removed;
  int place;
};

// The read has to succeed while the node is complete; only then is the file removed and the writer
// run. The removed name must be spelled as on disk, because both the removal and the final check
// use it directly.
void ExpectWriteBackFailsFor(bool usersSys, const std::vector<GoneFileCase>& cases) {
  for (const GoneFileCase& c : cases) {
    SCOPED_TRACE(c.what);
    DoorHarness h;
    if (usersSys) {
      ReadUsers(h, PcbFiles{});
    } else {
      ReadPcb(h, PcbFiles{});
    }
    Removed(c.removed)(h);
    EXPECT_EQ(Outcome(h, usersSys ? WriteUsersSys : WritePcboardSys), 0);
    ExpectOneLoggedError(h, 53, c.place);
    EXPECT_FALSE(h.dir.Exists(c.removed)) << "a record is never written into a new file";
  }
}

TEST(WritePcboardSys, FailuresNameTheFileConcerned) {
  ExpectWriteBackFailsFor(false, {
                                     {"the user file went away", "main/users", 9920},
                                     {"PCBOARD.SYS went away", "PCBOARD.SYS", 9921},
                                 });
}

// All three files are written back in one call, each with different fields of the same session.
// The caller's texts from USERS.SYS also replace those in the user file, so the city there loses
// its ", IL".
TEST(WriteUsersSys, RoundTripWithTheSessionsChanges) {
  MemoryCall call;
  ReadUsers(call, PcbFiles{});
  SessionRecord& r = call.rec;
  r.MinutesOnline = 42;
  r.MinutesRemaining = 48;
  r.SecurityLevel = 99;
  r.TimeAdjust = 5;
  r.PrinterOn = kYes;
  call.now = LocalTime{1994, 3, 14, 17, 5, 30};
  WriteFormatInMemory(call, kDropUsersSys);

  Expected e;
  // PCBOARD.SYS: as for a PCBOARD.SYS host, but the language stays.
  PutText(e.sys, 2, 2, "-1");
  PutLe16(e.sys, 54, 42);
  PutLe16(e.sys, 109, 48);
  // The user file: the caller's record from the session as USERS.SYS gave it.
  const std::size_t u = 400;
  PutText(e.users, u + 25, 24, "SPRINGFIELD");
  PutText(e.users, u + 61, 13, "217-555-3434");
  PutText(e.users, u + 74, 13, "217-555-1212");
  e.users[u + 107] = char(99);
  PutText(e.users, u + 123, 30, "LIKES NEWS");
  // USERS.SYS.
  e.usersSys[39] = 1;
  PutText(e.usersSys, 134, 6, "17:05 ");
  PutLe16(e.usersSys, 145, 99);
  // The 12 read from this field plus the TimeAdjust of 5 gives 17; the 42 minutes online are not
  // added here. In the same way an adjustment of -4 gives 8 in the table of the next test.
  PutLe16(e.usersSys, 220, 17);
  // The sample has 0 here. The writer fills in the day number of the expiration date 991231, which
  // the session got from the user file.
  PutLe16(e.usersSys, 222, 36524);
  ExpectFiles(call, e, true);
}

TEST(WriteUsersSys, WriterForms) {
  const struct {
    const char* what;
    std::function<void(SessionRecord&)> change;
    std::function<void(Expected&)> expect;
  } cases[] = {
      {"the sixteen-bit fields go back extended with their sign",
       [](SessionRecord& r) {
         r.UsersSysField250 = 5;
         // The session holds this as a 16-bit number but the file has four bytes, so -1 must fill
         // all four with 0xFF and not come out as 65535.
         r.MessagesLeft = -1;
       },
       [](Expected& e) {
         PutLe32(e.usersSys, 250, 5);
         PutLe32(e.usersSys, 254, -1);
       }},
      {"the kept 32-bit fields and the byte",
       [](SessionRecord& r) {
         r.UsersSysField154 = -7;
         r.UsersSysField228 = 1;
         r.UsersSysField232 = 2147483647;
         r.UsersSysField236 = 0;
         r.UserInfoLine10 = 32767;
       },
       [](Expected& e) {
         PutLe32(e.usersSys, 154, -7);
         PutLe32(e.usersSys, 228, 1);
         PutLe32(e.usersSys, 232, 2147483647);
         e.usersSys[236] = 0;
         PutLe16(e.usersSys, 226, 32767);
       }},
      {"protocol, counts and page length",
       [](SessionRecord& r) {
         r.Protocol = "X";
         r.Uploads = 8;
         r.Downloads = 9;
         r.PageLength = 50;
       },
       [](Expected& e) {
         PutText(e.usersSys, 141, 1, "X");
         PutLe16(e.usersSys, 150, 8);
         PutLe16(e.usersSys, 152, 9);
         e.usersSys[149] = 50;
         // Protocol, counts and page length stand in both files, and the writer must update them
         // together or the host would find two different answers.
         PutText(e.users, 400 + 99, 1, "X");
         PutLe16(e.users, 400 + 111, 8);
         PutLe16(e.users, 400 + 113, 9);
         e.users[400 + 110] = 50;
       }},
      {"time taken off by the sysop counts as used", [](SessionRecord& r) { r.TimeAdjust = -4; },
       [](Expected& e) { PutLe16(e.usersSys, 220, 8); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryCall call;
    ReadUsers(call, PcbFiles{});
    SessionRecord& r = call.rec;
    r.MinutesOnline = 5;
    r.MinutesRemaining = 55;
    c.change(r);
    WriteFormatInMemory(call, kDropUsersSys);
    // What every USERS.SYS write-back changes, whatever the session did.
    Expected e;
    const std::size_t u = 400;
    PutText(e.users, u + 25, 24, "SPRINGFIELD");
    e.usersSys[39] = 1;
    PutText(e.usersSys, 134, 6, "12:00 ");
    PutLe16(e.usersSys, 222, 36524);
    // Applied after the common changes, so that a row may override them.
    c.expect(e);
    ExpectFiles(call, e, true);
  }
}

// The four-byte fields at 250 and 254 may hold more than the sixteen bits the
// session keeps of them: the call runs on the low sixteen bits, and the
// host gets its own four bytes back unless the session changed the value.
TEST(WideUsersSysFields, RunOnTheirLowBitsAndGoBackAsRead) {
  // The expected low halves follow from 16-bit wrapping: -40000 + 65536 = 25536, 70000 - 65536 =
  // 4464, and 0xABCD is negative as a signed number.
  const struct {
    const char* what;
    std::size_t offset;
    std::int64_t wide;
    std::int16_t low;
    std::int16_t SessionRecord::*field;
  } cases[] = {
      {"field 250 of 0x12345678", 250, 0x12345678, 0x5678, &SessionRecord::UsersSysField250},
      {"field 250 below -32768", 250, -40000, 25536, &SessionRecord::UsersSysField250},
      {"messages left of 0x0001ABCD", 254, 0x0001ABCD, std::int16_t(0xABCD), &SessionRecord::MessagesLeft},
      {"messages left of 70000", 254, 70000, 4464, &SessionRecord::MessagesLeft},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool changed : {false, true}) {
      SCOPED_TRACE(changed ? "changed by the session" : "left as read");
      DoorHarness h;
      PcbFiles files;
      PutLe32(files.usersSys, c.offset, c.wide);
      files.Write(h, true);
      h.door.rec.DropFilePath = "USERS.SYS";
      ASSERT_EQ(Outcome(h, ReadUsersSys), std::nullopt) << h.dir.Read("WICKET.ERR");
      SessionRecord& r = h.door.rec;
      EXPECT_EQ(r.*c.field, c.low);
      r.MinutesOnline = 5;
      r.MinutesRemaining = 55;
      // A changed value replaces all four bytes with its sign extended, so nothing of the host's
      // upper half remains. Unchanged, the full value must return even though the session saw only
      // its lower half.
      if (changed) r.*c.field = -3;
      ASSERT_EQ(Outcome(h, WriteUsersSys), std::nullopt) << h.dir.Read("WICKET.ERR");
      Expected e;
      PutLe32(e.usersSys, c.offset, changed ? -3 : c.wide);
      PutText(e.users, 400 + 25, 24, "SPRINGFIELD");
      e.usersSys[39] = 1;
      PutText(e.usersSys, 134, 6, "12:00 ");
      PutLe16(e.usersSys, 222, 36524);
      ExpectFiles(h, e, true);
    }
  }
}

// Day 1 is 1 January 1900, and 1900 has no leap day: 1 March is 31 + 28 + 1 = 60. A month of 13
// adds no days, so 941301 counts as 1 January 1994. The text "5" is a year with neither month nor
// day and gives the 1826 days of 1900 to 1904, one of them a leap day.
TEST(WriteUsersSys, DayNumberOfTheExpirationDate) {
  const struct {
    const char* date;
    int day;
  } cases[] = {
      {"000101", 1},     {"931205", 34307}, {"991231", 36524}, {"000301", 60},
      {"941301", 34334}, {"  0101", 1},     {"", 0},           {"5", 1826},
  };
  for (const auto& c : cases) {
    MemoryCall call;
    ReadUsers(call, PcbFiles{});
    call.rec.ExpireDate = c.date;
    WriteFormatInMemory(call, kDropUsersSys);
    const std::string users = call.files.files.at("USERS.SYS");
    // Day numbers pass 32767, so the two bytes are joined as unsigned. 34307 is 134 * 256 + 3, and
    // the byte 134 would turn negative as a signed char without the cast.
    const int written = std::uint8_t(users[222]) | (std::uint8_t(users[223]) << 8);
    EXPECT_EQ(written, c.day) << c.date;
  }
}

// Each file has its own place here as well: 9923 for the user file, 180 for PCBOARD.SYS and 9930
// for USERS.SYS. A refused level is also reported at 9923, but with error 5 instead of 53.
TEST(WriteUsersSys, FailuresNameTheFileConcerned) {
  ExpectWriteBackFailsFor(true, {
                                    {"the user file went away", "main/users", 9923},
                                    {"PCBOARD.SYS went away", "PCBOARD.SYS", 180},
                                    {"USERS.SYS went away", "USERS.SYS", 9930},
                                });
}

}  // namespace
}  // namespace gazette::testing
