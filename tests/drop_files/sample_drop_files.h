// The sample drop file of each text format, line by line, as its host
// would write it: the tests of each format, the robustness tests and the
// fuzz corpus (fuzz/make_corpus.py) all start from these.
#pragma once

#include <string>
#include <vector>

namespace gazette::testing {

// Tests address entries by line number counted from 1, so inserting or dropping one shifts all
// that follow: 10 is the user name, 15 the security level, 16 the times on, 19 the minutes left.
// The USERINFO.DAT tests also write this sample beside their own file.
inline const std::vector<std::string> kDoorSys = {
    "COM2:",           "2400",        "8",           "3",          "19200",
    "Y",               "N",           "Y",           "N",          "JOHN SMITH",
    "SPRINGFIELD, IL", "217-555-1212", "217-555-3434", "SECRET",     "30",
    "42",              "03/14/93",    "3600",        "60",         "GR",
    "23",              "Y",           "1,2,3",       "2",          "12/31/99",
    "17",              "Z",           "5",           "7",          "100",
    "1024",            "01/02/60",    "C:\\PCB\\MAIN", "C:\\PCB\\GEN", "SYSOP NAME",
    "JOHNNY",          "02:00",       "Y",           "Y",          "N",
    "7",               "0",           "03/13/93",    "11:30",      "10:15",
    "10",              "1",           "200",         "300",        "A COMMENT",
    "4",               "9",
};

inline const std::vector<std::string> kCallInfo = {
    "JOHN SMITH", "0",       "SPRINGFIELD, IL", "30",      "60",    "COLOR",
    "SECRET",     "17",      "5",               "L10",     "11:30 03/14/94", "1,2",
    "1",          "1024",    "100",             "77",      "217-555-1212",   "03/14/93 10:15",
    "Y",          "Z",       "03/13/93",        "42",      "23",    "L24",
    "5",          "7",       "L27",             "REMOTE",  "COM2",  "01/02/60",
    "19200",      "L32",     "MNP/V42",         "L34",     "3",     "L36",
};

inline const std::vector<std::string> kDorInfo = {
    "THE BOARD", "SYSOP", "NAME",        "COM1", "2400 BAUD,N,8,1", "0", "JOHN",
    "SMITH",     "SPRINGFIELD", "1",     "30",   "25",              "-1",
};

inline const std::vector<std::string> kSfDoors = {
    "17",  "JOHN SMITH", "SECRET", "JOHN", "2400", "2",    "60",   "8888", "S9",   "TRUE", "30",
    "5",   "7",          "90",     "33900", "1616", "S17", "S18",  "S19",  "S20",  "TRUE", "S22",
    "S23", "3",          "2525",   "1",    "1024", "100",  "200",  "300",  "217-555-1212", "SPRINGFIELD",
    "S33",
};

// The blanks inside the quotes are part of the sample, so keep them when editing.
inline const std::vector<std::string> kTriBbs = {
    "17",  "JOHN SMITH", "SECRET ", "30",  " Y ",   "Y",           "60",  "217-555-1212", "  SPRINGFIELD ",
    "01/02/60", "3",     "2",       "2400", "19200", "T15 ",       " Y",  "T17",          " SYSOP NAME ",
};

inline const std::vector<std::string> kUserInfo = {
    "JOHN Q SMITH", "2400", "U3",  "U4",  "Y",      "11:30 extra", "U7",     "60",     "U9",      "10",
    "11",           "U12",  "13",  "U14", "JOHNNY", "U16",         "100000", "-5",     "03/13/93",
};

// One string, not a list: the fields are words parted by blanks, and the comma pair counts as one
// word.
inline const std::string kGtUser = "A JOHN SMITH X 19200,2400 ANSI 03-14-94 60 45 11:30";

// A telnet call handed over on socket handle 7, written after the format's
// public description.
inline const std::vector<std::string> kDoor32Sys = {
    "2", "7", "38400", "Mystic 1.12 A47", "42", "Mary Jones", "Blue Fox", "50", "45", "1", "3"};

inline const std::vector<std::string> kChainTxt = {
    "17", "JOHNNY", "JOHN SMITH", "X", "X", "X", "X", "03/13/93", "X", "23", "30", "X", "0",
    "1", "X", "3599", "X", "X", "X", "2400", "1", "X", "X", "41400", "X", "100", "5", "200",
    "7"};

}  // namespace gazette::testing
