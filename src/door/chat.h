// The sysop's chat with the caller (F10 on the local keyboard; ESC ends it).
#pragma once

#include "door/local_switches.h"  // kChatEndText

namespace gazette {

struct Door;

// Runs the chat: both sides type on one screen until the sysop's ESC, and
// the minutes it took go back to the caller.
void Chat(Door& door);

}  // namespace gazette
