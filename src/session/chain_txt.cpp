// CHAIN.TXT: the 29-line drop file of its host; the door reads it and
// writes nothing back.
#include <cmath>

#include "base/text.h"
#include "session/door.h"
#include "session/drop_file_error.h"
#include "session/drop_file_formats.h"
#include "session/drop_file_support.h"
#include "session/drop_files.h"

namespace gazette {

namespace {

using namespace dropfile;

constexpr int kReadPlace = 130;

}  // namespace

void ReadChainTxt(Door& door) {
  SessionRecord& r = door.rec;
  constexpr int place = kReadPlace;
  r.DropFileType = kDropChainTxt;
  CheckDropFile(r.DropFilePath, place);
  const DropLines line = ReadDropLines(door, 29, place);
  RequireNumberLine(door, line, 1, "a record number", "CHAIN.TXT", place);
  auto n16 = [&](std::size_t k) { return Number16(line[k], place); };
  auto n32 = [&](std::size_t k) { return Number32(line[k], place); };

  r.UserRecord = n16(1);
  r.UserAlias = line[2];
  r.UserName = line[3];
  r.LastDateOn = line[8];
  r.PageLength = n16(10);
  r.SecurityLevel = n32(11);
  r.IsSysop = n16(13);
  if (Contains(line[14], "1")) r.GraphicsOn = kYes;
  r.MinutesLeft = Fit16(std::floor(NumericValue(line[16]) / 60), place);
  r.ConnectSpeed = line[20];
  if (Contains(line[20], "KB")) MakeSpeedLocal(door);
  r.ComPort = n16(21);
  r.LogonSeconds = n32(24);
  r.KUploaded = n32(26);
  r.Uploads = n32(27);
  r.KDownloaded = n32(28);
  r.Downloads = n32(29);

  r.LocalDisplay = kYes;
  r.NodeNumber = 1;
}

extern const DropFileFormat kChainTxtFormat{kDropChainTxt, "CHAIN.TXT", 9, false, 15, kReadPlace, 0, ReadChainTxt, nullptr, false};

}  // namespace gazette
