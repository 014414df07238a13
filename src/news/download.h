// The download option: all of the day's news in one archive, sent with the
// caller's choice of transfer protocol and logged in usatoday.log.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace gazette {

struct Door;

struct TransferProtocol {
  char letter;                  // what the caller types (either case)
  std::string_view menuText;    // shown right after "(letter)"
  std::string_view commandTail; // after the transfer prefix; empty for Abort
};

inline constexpr std::array<TransferProtocol, 6> kProtocolTable{{
    {'Z', "modem", "ha bo z pb1 sz -r -m usatoday.zip"},
    {'X', "modem-1K", "sx -k usatoday.zip"},
    {'Y', "modem", "sb -k usatoday.zip"},
    {'C', "RC/Xmodem", "sx usatoday.zip"},
    {'G', "Ymodem-G (Reg. DSZ only)", "sb -g usatoday.zip"},
    {'A', "bort", ""},
}};

inline constexpr std::string_view kArchiveCommand = "PKZIP -U usatoday *.usa";
inline constexpr std::string_view kDownloadLog = "usatoday.log";

// Shown (bright red, for kNotSentSeconds) when the archiver or the transfer
// program failed or was ended: no download took place.
inline constexpr std::string_view kNotSent = "Sorry, the download did not take place.";
inline constexpr unsigned kNotSentSeconds = 2;

// A local session has nobody on a line to send to: the archive is built and
// its place shown (bright white), then "Press (ENTER) to Continue".
inline constexpr std::string_view kArchiveReady = "usatoday.zip is ready in this folder:";
inline constexpr std::string_view kNoTransferLocally = "A local session has no caller to send it to.";

// "dsz port N pB4096 " for serial port `comPort`.
std::string TransferPrefix(int comPort);

// The transfer program's command line for protocol `letter` (upper case);
// empty for Abort and for letters not in the table.
std::string TransferCommand(int comPort, char letter);

// The same command as the download log tells it, `port` standing for the
// port number ("dsz port telnet pB4096 sz ..." for a caller on telnet).
std::string LoggedTransferCommand(std::string_view port, char letter);

// The usatoday.log line, without its line end: the caller's name (without
// blanks at its ends), the date
// (MM-DD-YYYY) and time (HH:MM), the archive and the whole transfer command,
// joined by commas inside one pair of double quotes. The file's readers
// take the item up to the next double quote and know no escape for one, so
// a double quote in a field (a caller's name can hold one) becomes a single
// quote: the item never ends early and the record keeps its fields.
std::string DownloadLogLine(std::string_view userName, std::string_view date,
                            std::string_view hourMinute, std::string_view transferCommand);

// The whole dialogue: protocol menu, archive, transfer, log line. Returns to
// the main menu unless the call ended meanwhile (carrier lost, time up, the
// sysop's F8), which ends the door. A failed archiver or transfer is told to
// the caller, noted for the host, and not logged. In a local session only
// the archive is built, and where it lies is shown; nothing is logged.
void DownloadArchive(Door& door);

}  // namespace gazette
