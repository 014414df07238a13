// The few file operations gazette-feeds needs, done so that a reader of the
// old file never sees a half-written new one.
#pragma once

#include <string>
#include <string_view>

namespace gazette::feeds {

// Replaces (or creates) `folder`/`name` with `bytes`: written to a temporary
// file ".<name>.XXXXXX" in the same folder (a name the door's *.USA listing
// never matches), flushed to disk, then renamed over the old file. The new
// file keeps the old one's permissions, or gets 0644. On failure the old
// file is untouched, the temporary file removed, and `error` says why.
bool ReplaceFile(const std::string& folder, const std::string& name, std::string_view bytes,
                 std::string& error);

// Makes `folder` and any missing parents (0755). False, with `error`, when it
// cannot be made or exists as something else.
bool MakeFolders(const std::string& folder, std::string& error);

// The whole of a small file; false when it cannot be read.
bool ReadSmallFile(const std::string& path, std::size_t max_bytes, std::string& bytes);

bool FileExists(const std::string& path);

}  // namespace gazette::feeds
