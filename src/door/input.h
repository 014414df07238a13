// The input routine: reads the caller and the local keyboard at once, echoes,
// wraps, and keeps the call supervised while it waits.
#pragma once

#include <cstdint>
#include <string_view>

namespace gazette {

struct Door;

// Reads one answer into Door::rec.InputLine; parameters as in the door's
// classic input routine (maxLength 0 = no limit; timeLimit in seconds, 0 =
// none, answer "-1" when it runs out; returnAtMax 1 returns at maxLength, 0
// refuses further characters with a bell; echo 1 shows what is typed).
// Every key of the local keyboard also goes to Door::localKeys, when one is
// installed, which may end the answer.
void GetInput(Door& door, int maxLength, std::int32_t timeLimit, int echoForeground,
              int echoBackground, int returnAtMax, std::string_view prompt,
              int promptForeground, int promptBackground, int promptRow, int promptColumn,
              int echo);

}  // namespace gazette
