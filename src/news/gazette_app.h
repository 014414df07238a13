// The news application's own state and the pieces of its main flow.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gazette {

struct Door;

struct NewsApp {
  // The configuration file's download line; empty when it has none.
  std::string DownloadPermission;
  // The *.USA files found at start, sorted; never changes during the call.
  std::vector<std::string> NewsFiles;
  // The category number last chosen; the reader turns it into a slot.
  int Selection = 0;
};

// Reads the application's two lines (a reserved line, then the download
// line) from the configuration file StartDoor left open, and closes it. A
// missing file, a file that ends early or one that cannot be read leaves
// the defaults (downloads allowed).
void ReadApplicationSettings(Door& door, NewsApp& app);

// Whether the download line refuses downloads (it starts with N or n).
bool DownloadsRefused(const NewsApp& app);

// "Invalid Menu Selection!" centred in bright red with a bell, for 2 seconds.
void InvalidSelection(Door& door);

// The greeting screen with the sysop's and the board's names.
void ShowOpeningScreen(Door& door);

// Acts on one answer at the main menu: Q ends the program, G toggles the
// layout, D downloads (or explains the sysop's refusal), 1-19 opens a
// category; anything else is an invalid selection.
void HandleMenuAnswer(Door& door, NewsApp& app, std::string_view answer);

// The main menu until the caller quits; ends the program through ExitDoor.
[[noreturn]] void MenuLoop(Door& door, NewsApp& app);

}  // namespace gazette
