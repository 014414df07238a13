/*
 * Starts the door, reads its settings and the list of news files, then loops between drawing the
 * menu and acting on the answer. NewsApp carries the download setting and the file list from
 * start-up to the menu handlers, while the layout flag and the typed line live in door.rec.
 * StartDoor must run before the settings are read, because it leaves the configuration file open
 * for them. The loop has no exit of its own: ExitDoor leaves by throwing.
 */
#include "news/gazette.h"

#include "base/text.h"
#include "door/exit.h"
#include "door/input.h"
#include "door/orderly_exit.h"
#include "door/prompts.h"
#include "door/startup.h"
#include "door/sysop_log.h"
#include "door/terminal.h"
#include "door/waits.h"
#include "news/download.h"
#include "news/gazette_app.h"
#include "news/menu.h"
#include "news/news_files.h"
#include "news/reader.h"
#include "platform/file_system.h"
#include "screen/clear.h"
#include "screen/display.h"
#include "session/door.h"

namespace gazette {

namespace {

// The menu number the answer names exactly ("1" to "19"; not "01" or "1.").
int MenuNumber(std::string_view answer) {
  // The length test bounds the work to two digits, and 0 can mean "no number" because a leading 0
  // is refused. "19" gives 1 * 10 + 9 = 19, while "20" passes the digit tests and fails the last
  // one.
  if (answer.empty() || answer.size() > 2 || answer[0] < '1' || answer[0] > '9') return 0;
  int value = answer[0] - '0';
  if (answer.size() == 2) {
    if (answer[1] < '0' || answer[1] > '9') return 0;
    value = value * 10 + (answer[1] - '0');
  }
  return value <= 19 ? value : 0;
}

void RefuseDownload(Door& door) {
  ClearScreen(door, 0);
  DisplayText(door, "Sysop does not allow The USAToday to be downloaded!", 15, 0, 0, 0, 10, 22, 0,
              1, 0, 0);
  PressEnter(door);
}

void OpenCategory(Door& door, NewsApp& app, int number) {
  app.Selection = number;
  // When a category's file name is not in the list, the reader uses the number itself as the slot,
  // so a number past the list's end stops here: with 5 files, 6 is invalid.
  if (std::size_t(number) > app.NewsFiles.size()) {
    InvalidSelection(door);
    return;
  }
  ClearScreen(door, 0);
  // Selection goes by reference and comes back as a 1-based slot: 7 becomes 3 if TELECOM.USA is
  // third.
  ReadCategory(door, app.NewsFiles, app.Selection);
}

}  // namespace

void ReadApplicationSettings(Door& door, NewsApp& app) {
  if (!door.config) return;
  try {
    if (door.config->ReadLine()) {  // reserved for the door's own use
      if (auto line = door.config->ReadLine()) app.DownloadPermission = *line;
    }
  } catch (const FileError&) {
    // What could not be read keeps its default.
  }
  // Closing has its own try so that it also happens after a failed read.
  try {
    door.config->Close();
  } catch (const FileError&) {
  }
  door.config.reset();
}

bool DownloadsRefused(const NewsApp& app) {
  // The empty test must come first, since it guards the index.
  return !app.DownloadPermission.empty() && ToUpperAscii(app.DownloadPermission[0]) == 'N';
}

void InvalidSelection(Door& door) {
  DisplayText(door, "Invalid Menu Selection!", 12, 0, 0, 1, 0, 0, 0, 1, 0, 0);
  // The menu loop clears the screen next, so without the wait the message would vanish at once.
  WaitSeconds(door, 2);
}

void ShowOpeningScreen(Door& door) {
  DisplayText(door, "Brought to you by " + door.rec.SysopName, 15, 0, 0, 0, 9, 0, 0, 1, 0, 0);
  DisplayText(door, "Sysop of " + door.rec.BoardName, 11, 0, 0, 0, 10, 0, 0, 1, 0, 0);
}

void HandleMenuAnswer(Door& door, NewsApp& app, std::string_view answer) {
  const std::string choice = ToUpperAscii(TrimBlanks(answer));
  if (choice == "Q") {
    ClearScreen(door, 0);
    NewLines(door, 2);
    ExitDoor(door, "Y");
  }
  if (choice == "G") {
    // Only the flag changes here; the next pass of MenuLoop draws the other layout.
    door.rec.AnsiTerminal = door.rec.AnsiTerminal == 0 ? kYes : 0;
    return;
  }
  if (choice == "D") {
    if (DownloadsRefused(app)) {
      RefuseDownload(door);
    } else {
      DownloadArchive(door);
    }
    return;
  }
  if (const int number = MenuNumber(choice); number != 0) {
    OpenCategory(door, app, number);
    return;
  }
  InvalidSelection(door);
}

void MenuLoop(Door& door, NewsApp& app) {
  for (;;) {
    ClearScreen(door, 0);
    if (door.rec.AnsiTerminal == kYes) {
      ShowMenuAnsi(door);
    } else {
      ShowMenuAscii(door);
    }
    NewLines(door, 2);
    DisplayText(door, "  Your Selection? ", 15);
    GetInput(door, 0, 0, 12, 0, 1, "", 0, 0, 0, 0, 1);
    HandleMenuAnswer(door, app, door.rec.InputLine);
  }
}

void RunGazette(Door& door) {
  door.rec.ProgramName = "Gazette";
  door.rec.ProgramVersion = " Version 2.2";
  StartDoor(door);

  NewsApp app;
  ReadApplicationSettings(door, app);
  DetectAnsi(door);
  ClearScreen(door, 0);
  ShowOpeningScreen(door);
  PressEnter(door);
  ClearScreen(door, 0);

  app.NewsFiles = CollectNewsFiles(door);
  if (app.NewsFiles.empty()) {
    DisplayText(door, "Notify Sysop! The USA-Today files are not present", 12, 0, 0, 1, 0, 0, 0,
                1, 0, 0);
    LogFailure(door, "news files *.USA", "none in the door's folder");
    // Must precede ExitDoor, which does not return.
    SetCallEnding(door, "no news files");
    NewLines(door, 2);
    ExitDoor(door, "Y");
  }
  // Order matters for files not named after a category: with only 1.USA and 2.USA, answer 2 opens
  // slot 2, which is 2.USA.
  SortNewsFiles(app.NewsFiles);
  MenuLoop(door, app);
}

}  // namespace gazette
