// The one record of the caller and the call that every module of the door
// shares. Drop-file readers fill it, start-up completes it, the status line
// keeps its minute fields current and the write-back turns it into the drop
// file again. Field names, widths and start values are fixed by the drop-file
// formats the door speaks, so they are kept exactly as declared here.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace gazette {

// Texts are byte strings in code page 437; nothing here is UTF-8.
using Text = std::string;

// Drop-file kinds as held in SessionRecord::DropFileType.
enum DropFileKind : std::int16_t {
  kDropNone = 0,
  kDropPcboardSys = 1,
  kDropUsersSys = 2,
  kDropDoorSys = 3,
  kDropCallInfo = 4,
  kDropChainTxt = 5,
  kDropDorInfo = 6,
  kDropSfDoors = 7,
  kDropUserInfo = 8,
  kDropGtUser = 9,
  kDropTriBbs = 10,
  kDropDoor32Sys = 11,  // read only: the format has no write-back
};

// Flags are either -1/0 (kYes) or 1/0 (kOn), as each field's comment says.
inline constexpr std::int16_t kYes = -1;
inline constexpr std::int16_t kOn = 1;

struct SessionRecord {
  std::int16_t UserInfoLine11 = 0;  // USERINFO.DAT line 11 as a number; kept for write-back
  Text UserAlias;  // the caller's alias (DOOR.SYS line 36, USERINFO.DAT line 15, CHAIN.TXT line 2); kept for write-back
  std::int32_t DownloadLimitBytes = 0;  // the caller's download allowance in bytes: the PCBOARD.SYS allowance in K × 1024
  Text CallInfoLine32;  // CALLINFO.BBS line 32; kept for write-back
  Text SfAnsiText;  // SFDOORS.DAT line 10 ("TRUE" or "FALSE"); kept for write-back
  Text DoorSysLine39;  // DOOR.SYS line 39, USERINFO.DAT line 4; kept for write-back
  std::int16_t UserInfoLine13 = 0;  // USERINFO.DAT line 13 as a number; kept for write-back
  Text ConnectSpeed;  // the connection speed as text ("2400", "19200" ...), or "LOCAL" for a session without a caller on the serial line
  Text PortSpeed;  // the speed of the serial port between computer and modem, as text ("19200" ...)
  Text BaudLine;  // DORINFOx.DEF line 5, the whole speed line as read (the speed, then further settings after a blank); kept for write-back
  std::int16_t DefaultColor = 0;  // DOOR.SYS line 41 as a number; kept for write-back
  Text SfLine9;  // SFDOORS.DAT line 9; kept for write-back
  Text BoardName;  // the name of the board: line 2 of the configuration file; "Local" in LOCAL mode
  Text DorInfoLine1;  // DORINFOx.DEF line 1, TRIBBS.SYS line 17; kept for write-back
  Text BirthDate;  // the caller's birth date as text (DOOR.SYS line 32, CALLINFO.BBS line 30, TRIBBS.SYS line 10)
  std::int16_t CallerAlarm = 0;  // -1/0 flag: the host's caller-alarm switch
  Text NodeChat;  // the PCBOARD.SYS node-chat character (one character)
  Text UserCity;  // the caller's city (where the caller is calling from)
  Text UserInfoLine9;  // USERINFO.DAT line 9; kept for write-back
  std::int16_t ComPort = 0;  // number of the serial port to the caller, 1-15; 0 = no port (local)
  Text Conferences;  // DOOR.SYS line 23, CALLINFO.BBS line 12; kept for write-back
  Text CallInfoLine28;  // CALLINFO.BBS line 28 as read; "LOCAL" there makes the session local; kept for write-back
  std::int32_t DailyKLimit = 0;  // the caller's daily download limit in K (units of 1024 bytes)
  std::int32_t UsersSysField154 = 0;  // USERS.SYS record bytes 154-157; kept for write-back
  Text CallInfoLine27;  // CALLINFO.BBS line 27, USERINFO.DAT line 3; kept for write-back
  std::int16_t UsersSysField236 = 0;  // USERS.SYS record byte 236 as a number 0-255; kept for write-back
  std::int16_t LocalDisplay = 0;  // -1/0 flag: -1 = everything sent to the caller is also shown on the local screen and the status line is drawn; 0 = the local screen stays blank (F9 switches)
  std::int32_t SfLine25 = 0;  // SFDOORS.DAT line 25 as a number; kept for write-back
  std::int32_t FilesToday = 0;  // number of files the caller downloaded today
  std::int32_t UserInfoLine17 = 0;  // USERINFO.DAT line 17 as a number; kept for write-back
  std::int32_t UserInfoLine18 = 0;  // USERINFO.DAT line 18 as a number; kept for write-back
  Text UserInfoLine16;  // USERINFO.DAT line 16; kept for write-back
  Text CallInfoLine36;  // CALLINFO.BBS line 36, USERINFO.DAT line 14; kept for write-back
  std::int16_t DoorsOpened = 0;  // DOOR.SYS line 51 as a number; kept for write-back
  Text DorInfoLine13;  // DORINFOx.DEF line 13, SFDOORS.DAT line 33, each only when present; kept for write-back
  std::int32_t Downloads = 0;  // total number of files the caller has downloaded
  std::int16_t ErrorCorrecting = 0;  // nonzero = the modem connection is error-correcting. The PCBOARD.SYS, USERS.SYS, DOOR.SYS, USERINFO.DAT and SFDOORS.DAT readers set 1, the CALLINFO.BBS and TRIBBS.SYS readers -1
  Text CallInfoLine10;  // CALLINFO.BBS line 10, USERINFO.DAT line 7; kept for write-back
  Text EventTime;  // DOOR.SYS line 37; kept for write-back
  Text Conference;  // the conference the caller came from (DOOR.SYS line 24; one character of PCBOARD.SYS)
  Text ExpertMode;  // "Y" or "N": the caller's expert-mode setting
  Text ExpireDate;  // the caller's expiration date as text; from the PCBoard user file it is six digits YYMMDD
  std::int32_t SfLine16 = 0;  // SFDOORS.DAT line 16 as a number; kept for write-back
  Text FirstName;  // the caller's first name
  std::int16_t UseFossil = 0;  // 1/0 flag: 1 = the serial link goes through a FOSSIL driver (command-line switch "/FD")
  Text SfLine18;  // SFDOORS.DAT line 18; kept for write-back
  std::int16_t AnsiTerminal = 0;  // -1/0 flag: -1 = the caller's terminal understands ANSI cursor and colour sequences
  Text HomePhone;  // the caller's home (voice) telephone number
  std::int16_t ComIrq = 0;  // interrupt line of the serial port given on the command line; 0 = the port's standard line
  Text Language;  // the PCBOARD.SYS language extension (four characters)
  std::int16_t UserInfoLine10 = 0;  // USERINFO.DAT line 10 as a number; also USERS.SYS record bytes 226-227; kept for write-back
  Text SfLine23;  // SFDOORS.DAT line 23; kept for write-back
  Text SfLine22;  // SFDOORS.DAT line 22; kept for write-back
  Text CallInfoLine24;  // CALLINFO.BBS line 24; kept for write-back
  Text LastDateOn;  // date of the caller's previous call, normally eight characters MM-DD-YY (month, day, year of the century, two digits each)
  Text CallInfoDateText;  // CALLINFO.BBS line 18 as read (LastDateOn is made from it); kept for write-back
  Text LastScanDate;  // date of the caller's last scan for new files, as text
  std::int32_t SecurityLevel = 0;  // the caller's security level
  std::int16_t LocalMode = 0;  // 1/0 flag: 1 = no caller on the serial line (nothing is sent to or read from the serial line); 0 = a caller on the link
  Text ScratchText;  // work text of the download routine (the log line it builds)
  Text TimeOn;  // the time the caller logged on to the board, normally five characters HH:MM
  std::int16_t LogonMinute = 0;  // the logon time as a minute of the day
  std::int32_t LogonSeconds = 0;  // the logon time as a second of the day (SFDOORS.DAT line 15); kept for write-back
  Text LogonTimeText;  // CALLINFO.BBS line 11, USERINFO.DAT line 6, as read (TimeOn is made from it); kept for write-back
  Text SfLine20;  // SFDOORS.DAT line 20; kept for write-back
  std::int16_t MaxFilesDaily = 0;  // DOOR.SYS line 46 as a number; kept for write-back
  std::int16_t TimeCredits = 0;  // DOOR.SYS line 42 as a number; kept for write-back
  Text CallInfoLine33;  // CALLINFO.BBS line 33 ("MNP" in it means an error-correcting connection); kept for write-back
  std::int16_t GraphicsOn = 0;  // -1/0 flag: -1 = the caller gets colour; 0 = no colour codes are sent
  std::int16_t MessagesLeft = 0;  // DOOR.SYS line 52, USERS.SYS record bytes 254-257; kept for write-back
  std::int16_t UsersSysField250 = 0;  // the low 16 bits of USERS.SYS record bytes 250-253; kept for write-back
  Text UserName;  // the caller's full name
  Text DoorSysLine40;  // DOOR.SYS line 40, DORINFOx.DEF line 6; kept for write-back
  std::int16_t NodeNumber = 0;  // the node (line) number of the board; 1 when the drop file gives none
  Text SfLine19;  // SFDOORS.DAT line 19; kept for write-back
  std::int16_t PageBell = 0;  // -1/0 flag: the host's page-bell switch
  std::int16_t PageLength = 0;  // the caller's screen page length in lines
  Text CommandLine;  // the command tail, used only while StartDoor runs
  std::int16_t DataBits = 0;  // DOOR.SYS line 3 as a number; kept for write-back
  Text Password;  // the caller's password
  Text GenDir;  // DOOR.SYS line 34; kept for write-back
  Text MainDir;  // DOOR.SYS line 33; kept for write-back
  std::int16_t PrinterOn = 0;  // -1/0 flag: the host's printer switch
  Text ProgramName;  // the program's own name, set by the main module before StartDoor runs
  Text Protocol;  // the caller's default transfer protocol letter
  Text InputLine;  // what the caller typed in answer to the last prompt
  Text TriBbsLine15;  // TRIBBS.SYS line 15; kept for write-back
  Text UserInfoLine12;  // USERINFO.DAT line 12; kept for write-back
  std::int32_t SfLine8 = 0;  // SFDOORS.DAT line 8 as a number; kept for write-back
  Text DropFilePath;  // full path of the drop file (configuration line 1, in capitals, environment tokens expanded, DOS separators allowed); its name selects the format
  std::int16_t IsSysop = 0;  // 1/0 flag: 1 = the caller is the sysop
  Text SysopFirstName;  // the sysop's first name (configuration line 3)
  Text SysopFlagChar;  // the PCBOARD.SYS sysop-flag character, without blanks (empty when the file holds a blank); "X" when PCBOARD.DAT line 78 is -1 and the file held none; Alt-X and Alt-N set it; written back
  Text SysopLastName;  // the sysop's last name (configuration line 4)
  Text SysopName;  // the sysop's full name: configuration line 3 + " " + line 4; TRIBBS.SYS line 18 replaces it
  Text SfLine17;  // SFDOORS.DAT line 17; kept for write-back
  std::int16_t DropFileType = 0;  // which drop file was read (table above)
  std::int16_t TimeAllowed = 0;  // the caller's time allowance in minutes (PCBOARD.SYS, SFDOORS.DAT line 14); kept for write-back
  Text LastCallTime;  // DOOR.SYS line 45; kept for write-back
  std::int16_t MinutesRemaining = 0;  // minutes the caller has left now: MinutesLeft − TimeAdjust − MinutesInDoor, never below 0
  std::int16_t ClockMinute = 0;  // the current minute of the day; plus 1440 once midnight has passed since the door started
  Text CallInfoLine34;  // CALLINFO.BBS line 34; kept for write-back
  std::int16_t KeyboardTimeout = 0;  // the keyboard inactivity limit in seconds (300)
  std::int16_t TimesOn = 0;  // the number of calls the caller has made
  std::int16_t MinutesOnline = 0;  // minutes since the caller logged on to the board: ClockMinute − LogonMinute, plus 1440 when the call began before midnight
  std::int32_t CallInfoLine16 = 0;  // CALLINFO.BBS line 16 as a number; kept for write-back
  std::int32_t DailyKTotal = 0;  // K the caller has downloaded today
  std::int32_t KDownloaded = 0;  // total K the caller has downloaded
  std::int32_t KUploaded = 0;  // total K the caller has uploaded
  std::int32_t UsersSysField228 = 0;  // USERS.SYS record bytes 228-231; kept for write-back
  std::int32_t UsersSysField232 = 0;  // USERS.SYS record bytes 232-235; kept for write-back
  std::int32_t Uploads = 0;  // total number of files the caller has uploaded
  Text UserComment;  // the comment stored with the caller's record
  std::int16_t UserRecord = 0;  // the caller's record number in the board's user file (first record = 1)
  Text UsersFilePath;  // path of the PCBoard user file, from PCBOARD.DAT line 29
  Text ProgramVersion;  // the program's version text, set by the main module
  Text DataPhone;  // the caller's business or data telephone number
  std::int16_t ElapsedToday = 0;  // minutes the caller has used today according to the PCBoard user record
  std::int16_t StatusLineState = 0;  // 0 = the status line shows the caller page, 1 = the key-help page
  Text BackspaceText;  // the backspace character (code 8), set at start
  std::int16_t ChatMode = 0;  // 1/0 flag: 1 while the sysop chat runs
  Text ComPortText;  // the serial-port text as read from the drop file (COM and the port number, with or without a colon); kept for write-back
  Text DoorSysLine2;  // DOOR.SYS line 2 as read; kept for write-back
  Text LineEnd;  // carriage return + line feed (codes 13, 10), set at start
  std::int16_t LastKey = 0;  // code of the last key read from the caller or the console
  std::int16_t MinutesInDoor = 0;  // minutes since the door started: ClockMinute − DoorStartMinute
  std::int16_t PromptPending = 0;  // 1/0 flag: 1 = the prompt routines ask the input routine to skip the line end after the answer; the input routine clears it
  Text EscText;  // the escape character (code 27), set at start
  Text GraphicsMode;  // the graphics setting as the drop file wrote it ("GR", "Y", "COLOR", "1" ...)
  std::int32_t LastKeyTime = 0;  // second of the day of the caller's last key; the keyboard-timeout clock
  std::int16_t MinutesLeft = 0;  // minutes the caller had left when the door started (999 in LOCAL mode)
  Text LastName;  // the caller's last name
  std::int16_t DoorStartMinute = 0;  // minute of the day at which the door started
  Text SecondsLeftText;  // DOOR.SYS line 18 as read; kept for write-back
  Text SpaceText;  // one blank, set at start
  std::int16_t FossilStatus = 0;  // result word of opening the FOSSIL driver; 6484 (hex 1954) = driver present
  std::int16_t TimeAdjust = 0;  // minutes taken off the caller's time by sysop keys and given back for chat; 0 at start
  Text SavedDropPath;  // the USERINFO.DAT path, kept while the DOOR.SYS beside it is read
  Text DorInfoLine2;  // DORINFOx.DEF line 2; kept for write-back
  Text DorInfoLine3;  // DORINFOx.DEF line 3; kept for write-back
  Text DoorSysSysopName;  // DOOR.SYS line 35; kept for write-back
  std::int16_t SkipColorCodes = 0;  // one-shot flag: while nonzero, DisplayText skips its colour-code pass; it resets it to 0
  std::int16_t CursorRow = 0;  // the current screen row of caller and local screen
  std::int16_t CursorColumn = 0;  // the current screen column
  std::array<std::uint8_t, 128> PcbSysRecord{};  // the PCBOARD.SYS record as read
  std::array<std::uint8_t, 400> PcbUserRecord{};  // the caller's record of the PCBoard user file as read
  std::array<std::uint8_t, 258> UsersSysRecord{};  // the USERS.SYS record as read
};

}  // namespace gazette
