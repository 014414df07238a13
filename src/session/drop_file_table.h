// A text drop file as a table: one row a line, naming the session-record
// field the line holds and how its text reads and writes. The reader and the
// writer both walk the same rows, so a format states its mapping once; what
// no codec says (a port line, a time taken two ways) is a named hook, kept
// in the format's hook table by line number or on the format itself.
//
// The door is position-independent: every pointer in a constant table is
// relocated at start-up, and the page holding it becomes private to each
// node. The rows therefore hold no pointers (member pointers are offsets),
// so they stay shared; only the short hook tables are relocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "session/drop_file_formats.h"
#include "session/drop_file_source.h"
#include "session/drop_file_support.h"
#include "session/session_record.h"

namespace gazette {
namespace dropfile {

struct TextFormat;

enum class Codec {
  kText,         // the line as read, written as it stands
  kTextTrimmed,  // likewise, written without leading blanks
  kTextUnpadded, // read without blanks at either end, written as it stands
  kTextStripped, // read as it stands, written without blanks at either end
  kLogonTime,    // the call's time "HH:MM" and what follows (TakeLogonTime); written as read
  kInt16,        // a number that must fit 16 bits, written plainly
  kInt32,        // a number that must fit 32 bits, written plainly
  kFlag,         // "Y" (blanks aside) is the row's `yes` value, anything else 0; written "Y"/"N"
  kRecord,       // the caller's record number, which the line must begin with
  kTextIfAny,    // the line when it holds anything, else the field is left; written as it stands
  kDate,         // MM?DD?YY, read as "MM-DD-YY", written as it stands
  kMinutes,      // the minutes left as read (16 bits); written: the minutes left now
  kHook,         // the line's hooks read and write it; none reads nothing or writes an empty line
};

// A special line: `read` takes line `number` (and any other it needs) into
// the record, `write` gives the line's text back.
using ReadHook = void (*)(DropRead& read, const DropLines& line, std::size_t number, const TextFormat& format);
using RecordHook = void (*)(DropRead& read);
using WriteHook = std::string (*)(const SessionRecord& r);

struct LineRow {
  std::size_t number = 0;
  Codec codec = Codec::kText;
  std::string SessionRecord::*text = nullptr;
  std::int16_t SessionRecord::*int16 = nullptr;
  std::int32_t SessionRecord::*int32 = nullptr;
  std::int16_t yes = 0;
};

// The hooks of line `number`: `read` and `write`, each standing in for the
// row's codec on its side (a kHook row has no other), and `then`, run once
// the line is read (by any codec): a field that follows from it alone.
struct LineHooks {
  std::size_t number = 0;
  ReadHook read = nullptr;
  WriteHook write = nullptr;
  RecordHook then = nullptr;
};

constexpr LineRow TextLine(std::size_t number, std::string SessionRecord::*field) {
  return {.number = number, .codec = Codec::kText, .text = field};
}
constexpr LineRow TrimmedLine(std::size_t number, std::string SessionRecord::*field) {
  return {.number = number, .codec = Codec::kTextTrimmed, .text = field};
}
constexpr LineRow UnpaddedLine(std::size_t number, std::string SessionRecord::*field) {
  return {.number = number, .codec = Codec::kTextUnpadded, .text = field};
}
constexpr LineRow OptionalLine(std::size_t number, std::string SessionRecord::*field) {
  return {.number = number, .codec = Codec::kTextIfAny, .text = field};
}
constexpr LineRow StrippedLine(std::size_t number, std::string SessionRecord::*field) {
  return {.number = number, .codec = Codec::kTextStripped, .text = field};
}
constexpr LineRow LogonLine(std::size_t number) { return {.number = number, .codec = Codec::kLogonTime}; }
constexpr LineRow RecordLine(std::size_t number) { return {.number = number, .codec = Codec::kRecord}; }
constexpr LineRow DateLine(std::size_t number, std::string SessionRecord::*field) {
  return {.number = number, .codec = Codec::kDate, .text = field};
}
constexpr LineRow Int16Line(std::size_t number, std::int16_t SessionRecord::*field) {
  return {.number = number, .codec = Codec::kInt16, .int16 = field};
}
constexpr LineRow Int32Line(std::size_t number, std::int32_t SessionRecord::*field) {
  return {.number = number, .codec = Codec::kInt32, .int32 = field};
}
constexpr LineRow FlagLine(std::size_t number, std::int16_t SessionRecord::*field, std::int16_t yes) {
  return {.number = number, .codec = Codec::kFlag, .int16 = field, .yes = yes};
}
constexpr LineRow MinutesLine(std::size_t number) { return {.number = number, .codec = Codec::kMinutes}; }
// A line its hooks read and write (LineHooks).
constexpr LineRow HookLine(std::size_t number) { return {.number = number, .codec = Codec::kHook}; }

// Rows and hooks of text and binary formats (record_table.h) alike are
// matched by a key: the line's number, or the field's offset.
constexpr std::size_t KeyOf(const LineRow& row) { return row.number; }
constexpr std::size_t KeyOf(const LineHooks& hooks) { return hooks.number; }

// The entry of `table` for the row with `key`, or null.
template <typename Hooks>
constexpr const Hooks* HooksAt(std::span<const Hooks> table, std::size_t key) {
  for (const Hooks& hooks : table) {
    if (KeyOf(hooks) == key) return &hooks;
  }
  return nullptr;
}

// Whether every hook-table entry names exactly one row and every hooked row
// has an entry: a mistyped number would otherwise leave a hook unrun.
template <typename Row, typename Hooks, typename Codec>
constexpr bool HooksNameRows(std::span<const Row> rows, std::span<const Row> more, std::span<const Hooks> table,
                             Codec hook) {
  for (std::span<const Row> part : {rows, more}) {
    for (const Row& row : part) {
      if (row.codec != hook) continue;
      bool found = false;
      for (const Hooks& hooks : table) found = found || KeyOf(hooks) == KeyOf(row);
      if (!found) return false;
    }
  }
  for (std::size_t i = 0; i < table.size(); ++i) {
    std::size_t named = 0;
    for (std::span<const Row> part : {rows, more}) {
      for (const Row& row : part) named += KeyOf(row) == KeyOf(table[i]) ? 1 : 0;
    }
    if (named != 1) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (KeyOf(table[j]) == KeyOf(table[i])) return false;
    }
  }
  return true;
}

struct TextFormat {
  std::string_view name;  // the file's name, as the sysop's log and refusals give it
  std::int16_t type;      // DropFileType of a session read from it
  std::size_t lines;      // how many lines the reader takes
  int readPlace;          // where a failure of the reader is thrown
  int writePlace;         // where a failure of the writer is thrown
  std::span<const LineRow> rows;  // in line order
  std::span<const LineHooks> hooks = {};  // of the rows that have any
  // Runs before the file is opened: what the record holds when the file
  // does not say (or cannot be read).
  RecordHook begin = nullptr;
  // Runs after every row is read: what follows from several lines.
  RecordHook finish = nullptr;
  // How many lines the writer writes back; null: every row's.
  std::size_t (*writtenLines)(const SessionRecord& r) = nullptr;
  Trimming trimming = Trimming::kBlanks;
  // Refuses a file without a single character in its lines.
  bool refuseEmpty = false;
  // A failure of the reader is reported as before the caller's link opens.
  bool readBeforeLink = false;
  // What the rows number, when not the file's lines: the items made of them
  // (GTUSER.BBS's rows number the words of its one line).
  std::vector<std::string> (*items)(const DropLines& line) = nullptr;
};

// Then-hooks and begin or finish hooks more than one format has.
// Record 1 is the sysop's.
void SysopWhenRecordOne(DropRead& read);
void SysopWhenRecordOne(SessionRecord& r);
void AtLeastNodeOne(DropRead& read);
// A format without the call's time or count: the call begins now, shown on
// the sysop's console, and it is the caller's first today.
void CallBeginsNow(DropRead& read);

// Fills the session record from the file at DropFilePath: the type and
// the format's begin first, then the rows in line order, then its finish.
void ReadTextFormat(DropFileSource& files, DropRead& read, const TextFormat& format);

// The lines the record gives back, numbered from the first row on.
std::vector<std::string> TextFormatLines(const SessionRecord& r, const TextFormat& format);

// The file at DropFilePath with TextFormatLines.
std::vector<DropOutput> WriteTextFormat(const SessionRecord& r, const TextFormat& format);

template <const TextFormat& table>
void ReadTable(DropFileSource& files, DropRead& read) {
  ReadTextFormat(files, read, table);
}

template <const TextFormat& table>
std::vector<DropOutput> WriteTable(const SessionRecord& r, LocalTime) {
  return WriteTextFormat(r, table);
}

// The format list's row of a table format: its name, type and places as the
// table has them, its reader and writer (where it has a write place) made
// from the table, with how start-up matches its path.
template <const TextFormat& table>
constexpr DropFileFormat FormatRow(std::size_t tail, bool contains, int startPlace, DropReader read = ReadTable<table>,
                                   bool portAndNodeFromConfig = false) {
  static_assert(HooksNameRows(table.rows, {}, table.hooks, Codec::kHook), "a hook names no row of its own");
  return {table.type, table.name, tail,  contains, startPlace, table.readPlace, table.writePlace,
          read, table.writePlace != 0 ? WriteTable<table> : nullptr, portAndNodeFromConfig, {},
          table.readBeforeLink};
}

}  // namespace dropfile
}  // namespace gazette
