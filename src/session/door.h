// The door's whole state: the shared session record, the local screen model,
// the serial-port kit and the platform pieces the door talks through. Every
// routine of the door takes it as its first argument; there is one per run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pcscreen/screen_model.h"
#include "platform/caller_escapes.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/link.h"
#include "platform/log_sink.h"
#include "platform/process.h"
#include "platform/serial_port.h"
#include "session/directory_search.h"
#include "session/host_settings.h"
#include "session/session_record.h"

namespace gazette {

// The platform pieces, owned by main() (or by a test harness).
struct Platform {
  Clock& clock;
  Waiter& waiter;
  LinkBackend& link;
  LocalConsole& console;
  ProcessRunner& processes;
  Environment& environment;
  // The call's files: what was read through them is what is written back.
  FileSystem& files;
};
// Files without a directory (news files, WICKET.ERR, usatoday.log) live in
// the process's current directory, as hosts start doors in their own folder.

// The sysop's log (door/sysop_log.h writes it) and what it has said so far.
struct SysopLogState {
  LogSink* sink = nullptr;         // nowhere until main() connects one
  std::set<std::string> failures;  // subject and cause of every failure said
  bool errorExplained = false;     // the failure now being reported is said
  bool callWritten = false;
  std::string linkKind = "serial"; // the caller's link, for the call record
  std::string linkName;            // its setting, naming it in a failure
  std::string ending;              // how the call ended; the first reason wins
  // The configuration file and the drop file as the sysop wrote them (the
  // record keeps both in capitals), to name them by when nothing is found.
  std::string configAsWritten;
  std::string dropFileAsWritten;
};

struct Door {
  explicit Door(Platform platform);
  ~Door();
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  SessionRecord rec;
  ScreenModel screen;
  // The caller's screen while the local screen is switched off (F9): what
  // the caller is sent goes on being drawn here, so that a chat or the
  // sysop's shell can give the caller back exactly the screen they had.
  ScreenModel hiddenScreen;
  // The model that the caller's output is mirrored into: the local screen
  // while it is shown, otherwise the hidden copy.
  ScreenModel& CallerScreen() { return rec.LocalDisplay == kYes ? screen : hiddenScreen; }
  // The status rows as the information page last came out, with what it
  // was drawn from (screen/status_line.cpp keeps both): the page is redrawn
  // after every clear of the screen, nearly always from the same values.
  struct StatusRows {
    std::string drawnFrom;
    std::string wanted;  // the storage the next values are put together in
    std::array<Cell, 2 * ScreenModel::kColumns> cells{};
    bool kept = false;
  } statusRows;
  Platform os;
  SerialPort serial;

  // The command tail as main() received it (arguments joined by blanks).
  std::string commandTail;
  HostSettings host;
  // The configuration file, left open by StartDoor for the application.
  std::unique_ptr<TextFileReader> config;
  // Whether StartDoor opened the serial link (ExitDoor releases it).
  bool serialOpenedAtStart = false;

  DirectorySearch search;
  SysopLogState sysopLog;
  // The caller's terminal's escape sequences, kept from every prompt; one
  // for the whole call, as a sequence may arrive across two reads.
  CallerEscapes callerEscapes;
  // What a local hot key does while the input routine waits; true ends the
  // answer at once. The door's start-up installs the sysop's keys; the input
  // routine cannot name them itself, as their shell and chat read their
  // answers through it. None installed, a local key does nothing.
  bool (*localKeys)(Door& door, std::int16_t key) = nullptr;

  // Everything shown so far reaches both screens: the caller's held output
  // is written, then the sysop's console is brought up to date with the
  // screen model (its bell rung for every bell the model saw). Called before
  // every wait, before a child process starts and on every way out, so that
  // nothing the caller or the sysop should see stays held while the door
  // waits. A lost carrier found by the write raises the notification.
  void FlushOutput();
};

}  // namespace gazette
