// The folders the transfer adapter (contrib/dsz) makes beside the archive
// for its sender: ".dsz." and six letters or digits, holding a second name
// of the archive. The adapter removes its folder on every way out that lets
// it run; one that was killed outright (SIGKILL, a power cut) leaves its
// folder, and a left folder keeps an old archive alive by its link.
#pragma once

#include <string>

namespace gazette {

// Removes such folders in `folder` that are this process's user's own, are
// real folders (not links) and have not changed for `minimumAgeSeconds`: a
// transfer still running has long opened its file, so its name is no
// longer needed, and no running adapter is that old. Only the files in a
// folder are removed, never through a link, and a folder holding a folder
// is left alone. Returns how many folders went; never fails.
int RemoveStaleSenderFolders(const std::string& folder, long long minimumAgeSeconds);

// The same for the one folder at `path` (as the adapter names it), whatever
// its age: for a transfer that has ended, with everything it started.
// True when it was removed.
bool RemoveSenderFolder(const std::string& path);

}  // namespace gazette
