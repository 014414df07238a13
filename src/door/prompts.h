// The two pause prompts on the bottom text row.
#pragma once

namespace gazette {

struct Door;

// "Press (ENTER) to Continue"; returns after one key, left in InputLine.
void PressEnter(Door& door);
// "Press (ENTER) to Continue or (E) to Exit"; the caller tests InputLine.
void PressEnterOrExit(Door& door);

}  // namespace gazette
