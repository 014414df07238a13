// The three binary records of a PCBoard host, named once for the readers and
// the writers: the 128-byte PCBOARD.SYS, the caller's 400-byte record in the
// board's user file, and the 258-byte USERS.SYS. All numbers little-endian;
// texts padded with blanks (USERS.SYS: NULs). The pieces both PCBoard
// formats share (PCBOARD.DAT, the call fields, the user-file record) live
// here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gazette {

class FileSystem;
struct Door;
struct SessionRecord;

namespace pcboard {

// A text field: where it starts and how many bytes it holds.
struct TextField {
  std::size_t offset;
  std::size_t length;
};

namespace sys {  // PCBOARD.SYS
inline constexpr std::size_t kSize = 128;
// The switches are the two-character texts "-1" (on) and " 0" (off).
inline constexpr TextField kLocalDisplay{0, 2};
inline constexpr TextField kPrinter{2, 2};
inline constexpr TextField kPageBell{4, 2};
inline constexpr TextField kCallerAlarm{6, 2};
inline constexpr TextField kSysopFlag{8, 1};
inline constexpr TextField kErrorCorrecting{9, 2};
inline constexpr TextField kGraphics{11, 1};  // "Y" for colour
inline constexpr TextField kNodeChat{12, 1};
inline constexpr TextField kPortSpeed{13, 5};
inline constexpr TextField kConnectSpeed{18, 5};
inline constexpr std::size_t kUserRecord = 23;     // 16 bits
inline constexpr TextField kFirstName{25, 15};
inline constexpr TextField kPassword{40, 12};
inline constexpr std::size_t kLogonMinute = 52;    // 16 bits
inline constexpr std::size_t kMinutesOnline = 54;  // 16 bits, written back
inline constexpr TextField kTimeOn{56, 5};
inline constexpr std::size_t kTimeAllowed = 61;    // 16 bits
inline constexpr std::size_t kDownloadLimitK = 63; // 16 bits
inline constexpr TextField kConference{65, 1};
inline constexpr TextField kLanguage{80, 4};
inline constexpr TextField kUserName{84, 25};
inline constexpr std::size_t kMinutesLeft = 109;   // 16 bits
inline constexpr std::size_t kNodeNumber = 111;    // one byte
inline constexpr TextField kComPort{125, 1};
}  // namespace sys

namespace user {  // the caller's record in the board's user file
inline constexpr std::size_t kSize = 400;
inline constexpr TextField kCity{25, 24};
inline constexpr TextField kDataPhone{61, 13};
inline constexpr TextField kHomePhone{74, 13};
inline constexpr TextField kLastDateOn{87, 6};  // YYMMDD
inline constexpr TextField kExpertMode{98, 1};
inline constexpr TextField kProtocol{99, 1};
inline constexpr TextField kLastScanDate{101, 6};
inline constexpr std::size_t kSecurityLevel = 107;  // one byte
inline constexpr std::size_t kTimesOn = 108;        // 16 bits
inline constexpr std::size_t kPageLength = 110;     // one byte
inline constexpr std::size_t kUploads = 111;        // 16 bits
inline constexpr std::size_t kDownloads = 113;      // 16 bits
inline constexpr TextField kComment{123, 30};
inline constexpr std::size_t kElapsedToday = 183;   // 16 bits
inline constexpr TextField kExpireDate{185, 6};
}  // namespace user

namespace users {  // USERS.SYS
inline constexpr std::size_t kSize = 258;
inline constexpr std::size_t kWrittenBack = 39;     // one byte, 1 once the door has written
inline constexpr TextField kUserName{40, 26};
inline constexpr TextField kCity{66, 25};
inline constexpr TextField kPassword{91, 13};
inline constexpr TextField kDataPhone{104, 14};
inline constexpr TextField kHomePhone{118, 14};
inline constexpr TextField kTimeOfWrite{134, 6};    // "HH:MM "
inline constexpr std::size_t kExpertMode = 140;     // one byte, 1 for expert
inline constexpr TextField kProtocol{141, 1};
inline constexpr std::size_t kSecurityLevel = 145;  // 16 bits
inline constexpr std::size_t kTimesOn = 147;        // 16 bits
inline constexpr std::size_t kPageLength = 149;     // one byte
inline constexpr std::size_t kUploads = 150;        // 16 bits
inline constexpr std::size_t kDownloads = 152;      // 16 bits
inline constexpr std::size_t kField154 = 154;       // 32 bits
inline constexpr TextField kComment{158, 31};
inline constexpr std::size_t kElapsedToday = 220;   // 16 bits
inline constexpr std::size_t kExpireDay = 222;      // 16 bits, days since 1900
inline constexpr std::size_t kField226 = 226;       // 16 bits
inline constexpr std::size_t kField228 = 228;       // 32 bits
inline constexpr std::size_t kField232 = 232;       // 32 bits
inline constexpr std::size_t kField236 = 236;       // one byte
inline constexpr std::size_t kField250 = 250;       // 32 bits
inline constexpr std::size_t kMessagesLeft = 254;   // 32 bits
}  // namespace users

// The text of `field` in `record`, as it stands.
std::string FieldText(std::span<const std::uint8_t> record, TextField field);
// `text` into `field`, cut or padded with blanks.
void PutFieldText(std::span<std::uint8_t> record, TextField field, std::string_view text);

// `path` without its last `count` characters (the drop file's name), for the
// files that sit beside it.
std::string WithoutLast(std::string_view text, std::size_t count);

// PCBOARD.DAT of the board, from the environment's PCBDAT or beside the drop
// file: the user-file path and the sysop flag. Returns the accounts the user
// file may belong to: PCBOARD.DAT's own, and the door's where PCBOARD.DAT is
// the door's or the system's (root's). A user file of the door's named in a
// PCBOARD.DAT of another account would let that account choose a file the
// door writes into.
std::vector<unsigned> ReadPcbDat(Door& door);

// The length of the drop file, a binary file of format `name` whose record
// is `size` bytes; a file too short to hold it is refused in words (Input
// Past End at `place`).
std::uint64_t RecordFileLength(Door& door, std::string_view name, std::size_t size, int place);

// Reads the PCBOARD.SYS record at `path` into the session record at `place`.
void ReadSysRecord(FileSystem& files, SessionRecord& r, const std::string& path, int place);
// Connect and port speed from the PCBOARD.SYS record; a record without a
// connect speed describes no call.
void TakeSpeeds(SessionRecord& r);
// The PCBOARD.SYS fields both formats take (PCBOARD.SYS adds three).
void TakeCallFields(SessionRecord& r, bool pcboardSys);
// The caller's record of the board's user file, at record UserRecord; the
// file must be a regular one of `owners`, reached without a symbolic link.
void ReadUserFileRecord(FileSystem& files, SessionRecord& r, const std::vector<unsigned>& owners, int place);
void TakeUserFileDates(SessionRecord& r);

// The images written back; every one is made before the first is written,
// so a value that does not fit leaves all of the host's files as they were.
std::vector<std::uint8_t> UserFileImage(const SessionRecord& r, int place);
std::vector<std::uint8_t> SysImage(const SessionRecord& r, bool withLanguage);
void WriteUserFile(FileSystem& files, const SessionRecord& r, const std::vector<std::uint8_t>& image, int place);
void WriteImage(FileSystem& files, const std::string& path, std::size_t size, const std::vector<std::uint8_t>& image,
                int place);
// One byte holding the value `code`; a value that no byte can hold fails
// before anything is written.
std::uint8_t CodeByte(std::int32_t code, int place);

}  // namespace pcboard
}  // namespace gazette
