// The format table: every drop-file format the door knows, in the order
// start-up tests the configured path against them. Each format's row is
// defined in the format's own source file from its table, so that its
// mapping and places are named once, and listed in drop_file_formats.cpp;
// start-up, the write-back, the error report, the tests and the fuzz target
// all find a format here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "session/drop_file_source.h"

namespace gazette {

// A place where a format's reader or writer fails, and what a failure there
// means to the report.
struct DropPlace {
  int number = 0;
  std::string_view subject = {};  // what the sysop's log names; empty: the drop file
  bool beforeLink = false;        // reported as before the caller's link opens: to the sysop alone
};

struct DropFileFormat {
  std::int16_t type;          // DropFileType of a session read from it
  std::string_view name;      // the file name the configured path ends in
  std::size_t tail;           // how many characters at the end of the path are tested
  bool contains;              // true: the tail need only contain `name` (DORINFOx.DEF)
  int startPlace;             // start-up's place for a failure around the reader
  int readPlace;              // the reader's place for a failure of the drop file itself
  int writePlace;             // the writer's place for the drop file itself; 0 without a writer
  DropReader read;            // fills the session record from DropFilePath
  DropWriter write;           // the files that give the record back; null: nothing is written back
  bool portAndNodeFromConfig; // the configuration file names the port and node (lines 5, 6)
  std::span<const DropPlace> otherPlaces = {};  // further places of its reader and writer (files beside it)
  bool readBeforeLink = false;  // a failure at readPlace is reported as before the caller's link opens
};

// Every format, in the order start-up tests them; the first that matches wins.
std::span<const DropFileFormat* const> DropFileFormats();

// The format a configured drop-file path names; null for none.
const DropFileFormat* FormatForPath(std::string_view path);
// The format of DropFileType `type`; null for a type outside the table.
const DropFileFormat* FormatOfType(int type);

// The place `place` of a format's reader or writer (its read, write or
// other places), as the first format that has it gives it; empty when no
// format has it. A failure there is about the drop file or the place's
// subject, and the sysop's log names it.
std::optional<DropPlace> FindDropPlace(int place);

// Every place of `format`: start-up's around its reader, its read and
// write places and its other places.
std::vector<int> FormatPlaces(const DropFileFormat& format);

}  // namespace gazette
