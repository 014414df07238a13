// Helpers for the drop-file tests: DOS text files from lines, running a
// reader or writer until the door ends, the WICKET.ERR line a failure must
// leave, byte-level builders for the binary records, and the parameterised
// tests every text format shares (each format's file holds its cases).
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "door/drop_file_report.h"
#include "door/exit.h"
#include "platform/program_exit.h"
#include "support/drop_file_calls.h"
#include "base/text.h"
#include "session/drop_file_source.h"
#include "support/fakes.h"
#include "support/memory_drop_files.h"

namespace gazette::testing {

// Lines joined into a DOS text file, each ended by CR LF.
inline std::string DosText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// `lines` with line `number` (from 1) replaced.
inline std::vector<std::string> WithLine(std::vector<std::string> lines, std::size_t number,
                                         std::string text) {
  if (lines.size() < number) lines.resize(number);
  lines[number - 1] = std::move(text);
  return lines;
}

inline std::vector<std::string> FirstLines(const std::vector<std::string>& lines, std::size_t count) {
  return std::vector<std::string>(lines.begin(), lines.begin() + std::ptrdiff_t(std::min(count, lines.size())));
}

// Runs a reader or writer as the door does: a failure it throws is shown,
// logged and ends the program.
inline void Reported(DoorHarness& h, const std::function<void(Door&)>& step) {
  ReportingDropFileErrors(h.door, [&] { step(h.door); });
}

// The exit code when `step` ended the program; empty when it returned.
inline std::optional<int> Outcome(DoorHarness& h, const std::function<void(Door&)>& step) {
  return h.RunToExit([&] { Reported(h, step); });
}

// The start of the WICKET.ERR line of error `code` at `place` on the
// harness's date: everything up to the time of day.
inline std::string ErrorLinePrefix(int code, int place) {
  return ErrorLogLine(code, place, "03-14-1994", "");
}

// WICKET.ERR holds exactly one line, for `code` at `place`.
inline void ExpectOneLoggedError(const DoorHarness& h, int code, int place) {
  const std::string log = h.dir.Read("WICKET.ERR");
  const std::string prefix = ErrorLinePrefix(code, place);
  EXPECT_EQ(log.substr(0, prefix.size()), prefix) << log;
  // HH:MM:SS and the line end follow, and nothing else.
  EXPECT_EQ(log.size(), prefix.size() + 8 + 2) << log;
  EXPECT_EQ(log.substr(log.size() >= 2 ? log.size() - 2 : 0), "\r\n");
}

// A binary record: every byte starts as a pattern that no field uses, so a
// byte the writer should not touch is seen if it changes.
inline std::string PatternRecord(std::size_t size, unsigned salt) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = char((i * 37 + salt * 11 + 5) & 0xFF);
  return bytes;
}

inline void PutText(std::string& record, std::size_t offset, std::size_t length, std::string text,
                    char pad = ' ') {
  text.resize(length, pad);
  record.replace(offset, length, text);
}

inline void PutLe16(std::string& record, std::size_t offset, int value) {
  record[offset] = char(value & 0xFF);
  record[offset + 1] = char((value >> 8) & 0xFF);
}

inline void PutLe32(std::string& record, std::size_t offset, std::int64_t value) {
  for (int i = 0; i < 4; ++i) record[offset + std::size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

// The PCBOARD.SYS record of a remote call by JOHN SMITH, whose record in the
// user file is `userRecord`; the bytes no field here sets stay at the pattern.
inline std::string PcboardSysCall(int userRecord) {
  std::string sys = PatternRecord(128, 1);
  PutText(sys, 0, 2, "-1");
  PutText(sys, 2, 2, " 0");
  PutText(sys, 4, 2, "-1");
  PutText(sys, 6, 2, " 0");
  PutText(sys, 8, 1, " ");
  PutText(sys, 9, 2, "-1");
  PutText(sys, 11, 1, "Y");
  PutText(sys, 12, 1, "U");
  PutText(sys, 13, 5, "19200");
  PutText(sys, 18, 5, "2400");
  PutLe16(sys, 23, userRecord);
  PutText(sys, 25, 15, "JOHN");
  PutText(sys, 40, 12, "SECRET");
  PutText(sys, 56, 5, "11:30");
  PutText(sys, 84, 25, "JOHN SMITH");
  PutLe16(sys, 109, 55);
  PutText(sys, 125, 1, "2");
  return sys;
}

// One text drop-file format as its tests put it in place and run it.
struct TextFormat {
  const char* file;        // its name in the host's folder
  void (*read)(Door&);
  void (*write)(Door&);    // null: never written back
  int place;               // the reader's place in WICKET.ERR
  int writerPlace;         // the writer's place; 0 without a writer
  void (*prepare)(SessionRecord&) = nullptr;  // what the host sets before every read
};

// Writes `lines` as the format's file (as `name` when given), runs the
// format's preparation and `before`, and reads it as the door does.
inline void ReadLines(DoorHarness& h, const TextFormat& f, const std::vector<std::string>& lines,
                      const std::function<void(DoorHarness&)>& before = {}, const char* name = nullptr) {
  const char* file = name ? name : f.file;
  h.dir.Write(file, DosText(lines));
  h.door.rec.DropFilePath = file;
  if (f.prepare) f.prepare(h.door.rec);
  if (before) before(h);
  h.door.rec.DropFilePath = file;
  Reported(h, f.read);
}

// A read and its write-back on bytes in memory: the files, the record and
// the host's settings the reader fills, and the time it reads at (the
// harness clock's start).
struct MemoryCall {
  MemoryDropFiles files;
  SessionRecord rec;
  HostSettings host;
  LocalTime now{1994, 3, 14, 12, 0, 0};
};

using MemorySetup = std::function<void(MemoryCall&)>;

// Reads the format of `type` from the files in memory at the call's time;
// a refusal is thrown as the DropFileError.
inline void ReadFormatInMemory(MemoryCall& call, int type) {
  DropRead read{call.rec, call.host, call.now};
  FormatOfType(type)->read(call.files, read);
}

// The writer of the format of `type`, its files written into memory.
inline void WriteFormatInMemory(MemoryCall& call, int type) {
  call.files.Write(FormatOfType(type)->write(call.rec, call.now), call.host.dropLineEnd);
}

// Puts `lines` in memory as the format's file, runs the format's
// preparation and `before`, and reads it with the format list's reader; a
// refusal is thrown as the DropFileError.
inline void ReadInMemory(MemoryCall& call, const TextFormat& f, const std::vector<std::string>& lines,
                         const MemorySetup& before = {}) {
  call.files.files[f.file] = DosText(lines);
  call.rec.DropFilePath = f.file;
  if (f.prepare) f.prepare(call.rec);
  if (before) before(call);
  call.rec.DropFilePath = f.file;
  ReadFormatInMemory(call, FormatForPath(f.file)->type);
}

// The format's writer, its files written into memory.
inline void WriteInMemory(MemoryCall& call, const TextFormat& f) { WriteFormatInMemory(call, FormatForPath(f.file)->type); }

using RecordCheck = std::function<void(const SessionRecord&)>;

// One field of the session record and the value a read must leave in it.
class ExpectedField {
 public:
  template <typename T, typename V>
  ExpectedField(const char* name, T SessionRecord::*member, V value)
      : check_([name, member, value](const SessionRecord& r) {
          EXPECT_EQ(r.*member, value) << "SessionRecord::" << name;
        }) {}
  void Check(const SessionRecord& r) const { check_(r); }

 private:
  RecordCheck check_;
};

// A check of every field in the table.
inline RecordCheck Fields(std::vector<ExpectedField> fields) {
  return [fields = std::move(fields)](const SessionRecord& r) {
    for (const ExpectedField& field : fields) field.Check(r);
  };
}

// A file a reader takes, and what the record holds after it.
struct ReadCase {
  const TextFormat* format;
  const char* what;
  std::vector<std::string> lines;
  RecordCheck check;
  MemorySetup before = {};
};

// A file a reader refuses (no file at all when `content` is empty): the
// program ends with one logged error `code` at the reader's place and the
// host's file stays as it was. `why`, when given, is what the sysop's log
// says of the drop file.
struct RefusalCase {
  const TextFormat* format;
  const char* what;
  std::optional<std::string> content;
  int code;
  std::function<void(DoorHarness&)> before = {};
  std::string why = {};
};

// 300 bytes of no format, none of them a line end, a blank or a control
// character: what a broken disk or a wrong file may leave under the name.
inline std::string NoFormatBytes() {
  std::string bytes;
  for (unsigned i = 0; i < 300; ++i) bytes.push_back(char(33 + (i * 53 + 7) % 94));
  return bytes;
}

// A file read, the session's changes, and the file the writer leaves.
struct WriteCase {
  const TextFormat* format;
  const char* what;
  std::vector<std::string> read;
  std::function<void(SessionRecord&)> change;
  std::vector<std::string> written;
  MemorySetup before = {};
  std::function<void(const MemoryCall&)> also = {};  // what else must hold after the write
};

// A file read and written back onto a disk with room for `limitBytes`.
struct FullDiskCase {
  const TextFormat* format;
  std::vector<std::string> lines;
  rlim_t limitBytes;
  std::function<void(SessionRecord&)> change = {};
  std::function<void(DoorHarness&)> before = {};
};

// A case's words as a test name: letters and digits, the rest one `_`.
inline std::string CaseName(const std::string& what) {
  std::string name;
  for (const char c : what) {
    const bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (word) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

template <typename Case>
std::string NameOfCase(const ::testing::TestParamInfo<Case>& info) {
  return CaseName(info.param.what);
}

inline std::string NameOfFullDiskCase(const ::testing::TestParamInfo<FullDiskCase>& info) {
  return CaseName(info.param.format->file);
}

inline void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.what; }
inline void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.what; }
inline void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.what; }
inline void PrintTo(const FullDiskCase& c, std::ostream* out) { *out << c.format->file; }

// The tests themselves are in write_drop_file_test.cpp; each format's file
// instantiates them with its cases, under the format's name.
class TextDropFileRead : public ::testing::TestWithParam<ReadCase> {};
class TextDropFileRefusal : public ::testing::TestWithParam<RefusalCase> {};
class TextDropFileWrite : public ::testing::TestWithParam<WriteCase> {};
class TextDropFileFullDisk : public ::testing::TestWithParam<FullDiskCase> {};

}  // namespace gazette::testing
