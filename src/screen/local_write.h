// Output on the sysop's screen alone: what the door tells the sysop and never
// sends to the caller.
#pragma once

#include <string_view>

namespace gazette {

class ScreenModel;

// Plain console output on the sysop's screen only (never sent to the
// caller): `text` at the cursor of `local`, the sysop's screen, in
// `attribute` when it is 0-255.
void LocalWrite(ScreenModel& local, std::string_view text, int attribute = -1);
void LocalWriteAt(ScreenModel& local, int row, int column, int attribute, std::string_view text);

// The local error screen: the text window cleared, the bell, "ERROR!" in
// large blinking letters at row 8, and `message` (when not empty) at row 20,
// column 20 in bright white.
void ErrorScreen(ScreenModel& local, std::string_view message);

}  // namespace gazette
