// Helpers for the drop-file tests: DOS text files from lines, running a
// reader or writer until the door ends, the WICKET.ERR line a failure must
// leave, and byte-level builders for the binary records.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "door/drop_file_report.h"
#include "door/exit.h"
#include "platform/program_exit.h"
#include "session/drop_files.h"
#include "base/text.h"
#include "support/fakes.h"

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

// A reader given `content` as the drop file `name` ends the program with
// one logged error `code` at `place` and leaves the host's file as it was.
inline void ExpectReaderRefuses(const std::string& name, const std::string& content,
                                const std::function<void(Door&)>& reader, int code, int place) {
  DoorHarness h;
  h.dir.Write(name, content);
  h.door.rec.DropFilePath = name;
  EXPECT_EQ(Outcome(h, reader), 0);
  ExpectOneLoggedError(h, code, place);
  EXPECT_EQ(h.dir.Read(name), content);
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

}  // namespace gazette::testing
