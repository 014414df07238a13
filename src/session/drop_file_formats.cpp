/*
 * Finds the row of a drop-file format by configured path, by type number or by failure place. The
 * lookups walk one table of pointers in order and stop at the first match, so a row's position
 * decides between rows that would both match. Start-up goes from path to row; the write-back
 * returns to it through the type kept in the session record.
 */
#include "session/drop_file_formats.h"

#include "base/text.h"

namespace gazette {

// The rows, each defined in its format's source file.
extern const DropFileFormat kPcboardSysFormat, kUsersSysFormat, kDoorSysFormat, kCallInfoFormat,
    kChainTxtFormat, kDorInfoFormat, kSfDoorsFormat, kUserInfoFormat, kGtUserFormat, kTriBbsFormat,
    kDoor32SysFormat;

namespace {

// Tested in this order: the first that matches wins.
const DropFileFormat* const kFormats[] = {
    &kPcboardSysFormat,  // PCBOARD.SYS
    &kUsersSysFormat,    // USERS.SYS
    &kDoorSysFormat,     // DOOR.SYS
    &kCallInfoFormat,    // CALLINFO.BBS
    &kChainTxtFormat,    // CHAIN.TXT
    &kDorInfoFormat,     // DORINFOx.DEF
    &kSfDoorsFormat,     // SFDOORS.DAT
    &kUserInfoFormat,    // USERINFO.DAT
    &kGtUserFormat,      // GTUSER.BBS
    &kTriBbsFormat,      // TRIBBS.SYS
    &kDoor32SysFormat,   // DOOR32.SYS
};

}  // namespace

std::span<const DropFileFormat* const> DropFileFormats() { return kFormats; }

const DropFileFormat* FormatForPath(std::string_view path) {
  for (const DropFileFormat* format : kFormats) {
    const std::string tail = RightText(path, format->tail);
    // DORINFO3.DEF matches by containment: its last twelve characters hold "DORINFO" whatever the
    // node digit is. Other names must equal the tail exactly.
    const bool match = format->contains ? tail.find(format->name) != std::string::npos
                                        : tail == format->name;
    if (match) return format;
  }
  return nullptr;
}

const DropFileFormat* FormatOfType(int type) {
  for (const DropFileFormat* format : kFormats) {
    if (format->type == type) return format;
  }
  return nullptr;
}

std::optional<DropPlace> FindDropPlace(int place) {
  // DOOR32.SYS has writePlace 0 for want of a writer; without this test, place 0 would pass for
  // its write place.
  if (place == 0) return std::nullopt;
  for (const DropFileFormat* format : kFormats) {
    if (place == format->readPlace) return DropPlace{place, {}, format->readBeforeLink};
    // Place 9919 ends here for DOOR.SYS, with beforeLink false, while its read place 30 carries
    // the row's own flag.
    if (place == format->writePlace) return DropPlace{place, {}, false};
    for (const DropPlace& other : format->otherPlaces) {
      if (place == other.number) return other;
    }
  }
  return std::nullopt;
}

std::vector<int> FormatPlaces(const DropFileFormat& format) {
  std::vector<int> places = {format.startPlace, format.readPlace};
  if (format.writePlace != 0) places.push_back(format.writePlace);
  for (const DropPlace& other : format.otherPlaces) {
    if (other.number != 0) places.push_back(other.number);
  }
  return places;
}

}  // namespace gazette
