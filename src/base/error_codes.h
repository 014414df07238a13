// The error codes the door reports, as the DOS-era runtime numbered them.
// They reach the sysop in WICKET.ERR and on the local error screen, so every
// layer that detects a failure names it by one of these.
#pragma once

namespace gazette::error {

inline constexpr int kNextWithoutFor = 1;
inline constexpr int kSyntaxError = 2;
inline constexpr int kReturnWithoutGosub = 3;
inline constexpr int kOutOfData = 4;
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kSubscriptOutOfRange = 9;
inline constexpr int kDuplicateDefinition = 10;
inline constexpr int kDivisionByZero = 11;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kNoMoreFiles = 18;  // the directory search's end
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kForWithoutNext = 26;
inline constexpr int kWhileWithoutWend = 29;
inline constexpr int kWendWithoutWhile = 30;
inline constexpr int kFieldOverflow = 50;
inline constexpr int kBadFileNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kFileAlreadyExists = 58;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadRecordNumber = 63;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
inline constexpr int kBadSearchPattern = 65535;  // the directory search's refusal

}  // namespace gazette::error
