// The format table: every drop-file format the door knows, in the order
// start-up tests the configured path against them. Each format's row is
// defined in the format's own source file beside its reader and writer, so
// that its places are named once; start-up, the write-back, the tests and
// the fuzz target all find a format here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace gazette {

struct Door;

struct DropFileFormat {
  std::int16_t type;          // DropFileType of a session read from it
  std::string_view name;      // the file name the configured path ends in
  std::size_t tail;           // how many characters at the end of the path are tested
  bool contains;              // true: the tail need only contain `name` (DORINFOx.DEF)
  int startPlace;             // start-up's place for a failure around the reader
  int readPlace;              // the reader's place for a failure of the drop file itself
  int writePlace;             // the writer's place for the drop file itself; 0 without a writer
  void (*read)(Door& door);   // fills the session record from DropFilePath
  void (*write)(Door& door);  // writes the record back; null: nothing is written back
  bool portAndNodeFromConfig; // the configuration file names the port and node (lines 5, 6)
  std::span<const int> otherPlaces = {};  // further places of its reader and writer (files beside it)
};

// Every format, in the order start-up tests them; the first that matches wins.
std::span<const DropFileFormat* const> DropFileFormats();

// The format a configured drop-file path names; null for none.
const DropFileFormat* FormatForPath(std::string_view path);
// The format of DropFileType `type`; null for a type outside the table.
const DropFileFormat* FormatOfType(int type);

// True when `place` is a place of a format's reader or writer (its read,
// write or other places): a failure there is about the drop file, and the
// sysop's log names it.
bool IsDropFilePlace(int place);

// Every place of `format`: start-up's around its reader, its read and
// write places and its other places.
std::vector<int> FormatPlaces(const DropFileFormat& format);

// The rows, each defined in its format's source file.
extern const DropFileFormat kPcboardSysFormat;
extern const DropFileFormat kUsersSysFormat;
extern const DropFileFormat kDoorSysFormat;
extern const DropFileFormat kCallInfoFormat;
extern const DropFileFormat kChainTxtFormat;
extern const DropFileFormat kDorInfoFormat;
extern const DropFileFormat kSfDoorsFormat;
extern const DropFileFormat kUserInfoFormat;
extern const DropFileFormat kGtUserFormat;
extern const DropFileFormat kTriBbsFormat;
extern const DropFileFormat kDoor32SysFormat;

}  // namespace gazette
