// Every place of every drop-file format, with what a failure there means to
// the report: whether it comes before the caller's link is open (the report
// then stays off the caller's line) and what the sysop's log names.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "door/exit.h"
#include "session/drop_file_formats.h"
#include "support/fakes.h"

namespace gazette {
namespace {

using testing::DoorHarness;

struct PlaceCase {
  int place;
  bool beforeLinkOpens;
  const char* subject;  // what the sysop's log names
};

constexpr const char* kDropFile = "drop file \"DOOR.SYS\"";
constexpr const char* kPcbDat = "system file PCBOARD.DAT";

// The places of the format list, start-up's around each reader among them,
// with the configuration file's (10), start-up's session step (21) and the
// board's PCBOARD.DAT that both PCBoard formats read (60).
const PlaceCase kPlaces[] = {
    {10, true, "configuration file \"NEWS.CFG\""},
    {11, false, "the door at place 11"},
    {12, false, "the door at place 12"},
    {13, false, "the door at place 13"},
    {14, false, "the door at place 14"},
    {15, false, "the door at place 15"},
    {16, false, "the door at place 16"},
    {17, false, "the door at place 17"},
    {18, false, "the door at place 18"},
    {19, false, "the door at place 19"},
    {20, true, kDropFile},
    {21, false, kDropFile},
    {22, false, "the door at place 22"},
    {30, true, kDropFile},
    {40, true, kDropFile},
    {45, false, kDropFile},
    {50, true, kDropFile},
    {60, true, kPcbDat},
    {70, true, kDropFile},
    {73, false, kDropFile},
    {75, false, kDropFile},
    {80, false, kDropFile},
    {100, false, kDropFile},
    {110, false, kDropFile},
    {120, false, kDropFile},
    {130, false, kDropFile},
    {140, false, kDropFile},
    {180, false, kDropFile},
    {9917, false, kDropFile},
    {9919, false, kDropFile},
    {9920, false, kDropFile},
    {9921, false, kDropFile},
    {9922, false, kDropFile},
    {9923, false, kDropFile},
    {9930, false, kDropFile},
    {9950, false, kDropFile},
};

std::set<int> FormatListPlaces() {
  std::set<int> places = {10, 21, 60};
  for (const DropFileFormat* format : DropFileFormats()) {
    for (const int place : FormatPlaces(*format)) places.insert(place);
  }
  return places;
}

TEST(DropFileErrorPlacesTest, TheTableHoldsEveryPlaceOfTheFormatList) {
  std::set<int> pinned;
  for (const PlaceCase& c : kPlaces) pinned.insert(c.place);
  EXPECT_EQ(FormatListPlaces(), pinned);
}

TEST(DropFileErrorPlacesTest, EachPlaceReportsAsItAlwaysDid) {
  for (const PlaceCase& c : kPlaces) {
    SCOPED_TRACE(c.place);
    DoorHarness h;
    testing::MemoryLogSink log;
    h.door.sysopLog.sink = &log;
    h.MakeRemoteAnsiCaller();
    h.door.rec.LocalDisplay = 0;
    h.door.rec.CommandLine = "NEWS.CFG";
    h.door.rec.DropFilePath = "DOOR.SYS";
    ASSERT_EQ(h.RunToExit([&] { ReportError(h.door, 53, c.place); }), 0);
    EXPECT_EQ(h.door.rec.LocalMode, c.beforeLinkOpens ? 1 : 0);
    EXPECT_EQ(h.door.rec.LocalDisplay, c.beforeLinkOpens ? -1 : 0);
    ASSERT_EQ(log.records.size(), 1u);
    const std::string said = std::string(" failure: ") + c.subject + ": File not found (error 53 at place " +
                             std::to_string(c.place) + ")";
    EXPECT_NE(log.records[0].find(said), std::string::npos) << log.records[0];
  }
}

}  // namespace
}  // namespace gazette
