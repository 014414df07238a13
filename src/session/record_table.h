// A binary drop file as a table: each record it reads is a part, and each
// part a table of rows naming the bytes (offset, length), the session-record
// field they hold and how they read and write. The reader and the writer walk
// the same rows, so a format states its layout once; what no codec says (a
// speed that makes a call, a date kept in days) is a named hook, kept in the
// part's hook table by offset or on the part itself. As with the text
// formats (drop_file_table.h), the rows hold no pointers, so that they are
// never relocated and stay shared between nodes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_source.h"
#include "session/drop_file_table.h"
#include "session/session_record.h"

namespace gazette {
namespace dropfile {

enum class FieldCodec {
  kText,       // the bytes as they stand; written padded with blanks
  kTrimmed,    // read without blanks at either end; written padded
  kCleaned,    // NULs taken for blanks, then trimmed (USERS.SYS pads with NULs)
  kStripped,   // read as they stand; written without blanks at either end
  kSwitch,     // "-1" is the row's `yes`, anything else 0; written "-1" or " 0"
  kYymmdd,     // YYMMDD, kept as MM-DD-YY and written back as YYMMDD
  kInt16,      // 16 bits, into a 16- or 32-bit field
  kInt32,      // 32 bits
  kByte,       // one byte; written only when it fits, else Illegal Function Call
  kLow16,      // 32 bits kept as their low 16, written back as read while unchanged
  kYesByte,    // byte 1 is "Y", anything else "N"
  kKilobytes,  // 16 bits of K, kept in bytes (times 1024), written back in K
  kMinutes,    // the minutes left as read (16 bits); written: the minutes left now
  kHook,       // the field's hooks read and write the bytes; none does nothing
};

// Whether the reader, the writer or both use a row.
enum class Way { kBoth, kRead, kWrite };

using FieldReadHook = void (*)(SessionRecord& r, std::span<const std::uint8_t> record);
using FieldWriteHook = void (*)(const SessionRecord& r, LocalTime now, std::span<std::uint8_t> record);

struct FieldRow {
  std::size_t offset = 0;
  std::size_t length = 0;  // of a text; numbers have their codec's width
  FieldCodec codec = FieldCodec::kText;
  Way way = Way::kBoth;
  std::string SessionRecord::*text = nullptr;
  std::int16_t SessionRecord::*int16 = nullptr;
  std::int32_t SessionRecord::*int32 = nullptr;
  std::int16_t yes = 0;
};

// The hooks of the field at `offset`: `read` and `write`, each standing in
// for the row's codec on its side (a kHook row has no other), and `then`,
// run once the field is read (by any codec): a field that follows from it
// alone.
struct FieldHooks {
  std::size_t offset = 0;
  FieldReadHook read = nullptr;
  FieldWriteHook write = nullptr;
  void (*then)(SessionRecord& r) = nullptr;
};

constexpr std::size_t KeyOf(const FieldRow& row) { return row.offset; }
constexpr std::size_t KeyOf(const FieldHooks& hooks) { return hooks.offset; }

constexpr FieldRow TextField(std::size_t offset, std::size_t length, std::string SessionRecord::*field,
                             Way way = Way::kBoth) {
  return {.offset = offset, .length = length, .codec = FieldCodec::kText, .way = way, .text = field};
}
constexpr FieldRow TrimmedField(std::size_t offset, std::size_t length, std::string SessionRecord::*field,
                                Way way = Way::kBoth) {
  return {.offset = offset, .length = length, .codec = FieldCodec::kTrimmed, .way = way, .text = field};
}
constexpr FieldRow CleanedField(std::size_t offset, std::size_t length, std::string SessionRecord::*field) {
  return {.offset = offset, .length = length, .codec = FieldCodec::kCleaned, .way = Way::kRead, .text = field};
}
constexpr FieldRow StrippedField(std::size_t offset, std::size_t length, std::string SessionRecord::*field) {
  return {.offset = offset, .length = length, .codec = FieldCodec::kStripped, .text = field};
}
constexpr FieldRow SwitchField(std::size_t offset, std::int16_t SessionRecord::*field, std::int16_t yes,
                               Way way = Way::kBoth) {
  return {.offset = offset, .length = 2, .codec = FieldCodec::kSwitch, .way = way, .int16 = field, .yes = yes};
}
constexpr FieldRow YymmddField(std::size_t offset, std::string SessionRecord::*field) {
  return {.offset = offset, .length = 6, .codec = FieldCodec::kYymmdd, .text = field};
}
constexpr FieldRow Int16Field(std::size_t offset, std::int16_t SessionRecord::*field, Way way = Way::kBoth) {
  return {.offset = offset, .length = 2, .codec = FieldCodec::kInt16, .way = way, .int16 = field};
}
constexpr FieldRow Int16Field(std::size_t offset, std::int32_t SessionRecord::*field, Way way = Way::kBoth) {
  return {.offset = offset, .length = 2, .codec = FieldCodec::kInt16, .way = way, .int32 = field};
}
constexpr FieldRow Int32Field(std::size_t offset, std::int32_t SessionRecord::*field) {
  return {.offset = offset, .length = 4, .codec = FieldCodec::kInt32, .int32 = field};
}
constexpr FieldRow ByteField(std::size_t offset, std::int16_t SessionRecord::*field, Way way = Way::kBoth) {
  return {.offset = offset, .length = 1, .codec = FieldCodec::kByte, .way = way, .int16 = field};
}
constexpr FieldRow ByteField(std::size_t offset, std::int32_t SessionRecord::*field) {
  return {.offset = offset, .length = 1, .codec = FieldCodec::kByte, .int32 = field};
}
constexpr FieldRow Low16Field(std::size_t offset, std::int16_t SessionRecord::*field) {
  return {.offset = offset, .length = 4, .codec = FieldCodec::kLow16, .int16 = field};
}
constexpr FieldRow YesByteField(std::size_t offset, std::string SessionRecord::*field) {
  return {.offset = offset, .length = 1, .codec = FieldCodec::kYesByte, .way = Way::kRead, .text = field};
}
constexpr FieldRow KilobytesField(std::size_t offset, std::int32_t SessionRecord::*field) {
  return {.offset = offset, .length = 2, .codec = FieldCodec::kKilobytes, .int32 = field};
}
constexpr FieldRow MinutesField(std::size_t offset) {
  return {.offset = offset, .length = 2, .codec = FieldCodec::kMinutes};
}
// Bytes their hooks read and write (FieldHooks).
constexpr FieldRow HookField(std::size_t offset, std::size_t length) {
  return {.offset = offset, .length = length, .codec = FieldCodec::kHook};
}

// Where a part's bytes come from.
enum class Source {
  kDropFile,    // the drop file itself, record 1
  kBesideSys,   // the PCBOARD.SYS beside a USERS.SYS, record 1
  kPcbDat,      // the board's PCBOARD.DAT: the user file's name and the sysop flag; no record
  kUserFile,    // the caller's record (UserRecord) of the user file PCBOARD.DAT names
};

// The records the session record keeps as read.
enum class Image { kNone, kPcbSys, kPcbUser, kUsersSys };
std::span<std::uint8_t> ImageOf(SessionRecord& r, Image which);
std::span<const std::uint8_t> ImageOf(const SessionRecord& r, Image which);

// One record a binary format reads, and writes back where it has a write place.
struct RecordPart {
  Source source = Source::kDropFile;
  std::size_t size = 0;  // of the record
  int readPlace = 0;
  int writePlace = 0;    // 0: never written back
  bool beforeLink = false;  // its read failures are reported as before the caller's link opens
  std::string_view subject = {};  // what a failure is about, when not the drop file
  // Where the session record keeps the record as read (the writer's start).
  Image image = Image::kNone;
  std::span<const FieldRow> rows = {};
  std::span<const FieldRow> more = {};  // rows of this format alone beside shared ones
  std::span<const FieldHooks> hooks = {};  // of the rows and more that have any
  // A missing drop file is reported as missing (error 53) before its length is asked.
  bool missingChecked = false;
  // A file shorter than its record is refused in words, naming it so.
  std::string_view lengthChecked = {};
  // A record too short to read means the host wrote no call for this node.
  bool shortIsNoCall = false;
  // Refuses a longer file with these bytes as some other file (a message), or returns empty.
  std::string (*refuseLonger)(std::uint64_t length, std::span<const std::uint8_t> record) = nullptr;
  // Runs before the rows are read: what decides whether the record is one
  // to read at all (a PCBOARD.SYS without a connect speed describes no call).
  FieldReadHook begin = nullptr;
};

struct RecordFormat {
  std::string_view name;
  std::int16_t type;
  std::span<const RecordPart> parts;  // in the order they are read
};

// The part a binary format's drop file is (Source::kDropFile).
constexpr const RecordPart& DropPart(std::span<const RecordPart> parts) {
  for (const RecordPart& part : parts) {
    if (part.source == Source::kDropFile) return part;
  }
  return parts.front();
}

// The places of every part but the drop file's own, for the format list.
template <std::size_t N>
constexpr std::array<DropPlace, 2 * N> OtherPlacesOf(const RecordPart (&parts)[N]) {
  std::array<DropPlace, 2 * N> places{};
  std::size_t count = 0;
  for (const RecordPart& part : parts) {
    if (part.source == Source::kDropFile) continue;
    places[count++] = DropPlace{part.readPlace, part.subject, part.beforeLink};
    if (part.writePlace != 0) places[count++] = DropPlace{part.writePlace, part.subject, false};
  }
  return places;
}

// Whether each part's hooks name its rows (HooksNameRows).
constexpr bool PartHooksNameRows(std::span<const RecordPart> parts) {
  for (const RecordPart& part : parts) {
    if (!HooksNameRows(part.rows, part.more, part.hooks, FieldCodec::kHook)) return false;
  }
  return true;
}

// Fills the session record from the format's parts, in order.
void ReadRecordFormat(DropFileSource& files, DropRead& read, const RecordFormat& format);

// The image of `part` the record gives back: the record as read with the
// written rows put in.
std::vector<std::uint8_t> RecordImage(const SessionRecord& r, LocalTime now, const RecordPart& part);

// Every part that has a write place, in the order they are written.
std::vector<DropOutput> WriteRecordFormat(const SessionRecord& r, LocalTime now, const RecordFormat& format);

template <const RecordFormat& table>
void ReadRecords(DropFileSource& files, DropRead& read) {
  ReadRecordFormat(files, read, table);
}

template <const RecordFormat& table>
std::vector<DropOutput> WriteRecords(const SessionRecord& r, LocalTime now) {
  return WriteRecordFormat(r, now, table);
}

// The format list's row of a binary format: its reader and writer made from
// its table, its places from its parts (`others`: OtherPlacesOf them).
template <const RecordFormat& table>
constexpr DropFileFormat RecordFormatRow(std::span<const DropPlace> others, std::size_t tail, int startPlace) {
  static_assert(PartHooksNameRows(table.parts), "a hook names no field of its own");
  const RecordPart& drop = DropPart(table.parts);
  return {table.type, table.name, tail, false, startPlace, drop.readPlace, drop.writePlace,
          ReadRecords<table>, WriteRecords<table>, false, others, drop.beforeLink};
}

}  // namespace dropfile
}  // namespace gazette
