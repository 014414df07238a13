// The rules of DOS names that touch no file: separators and drive letters,
// comparison without regard to case, 8.3 names and wildcards, the names of
// a write-back's temporary files, and the host's noted spellings. Shared by
// every FileSystem, so that the real one and the one in memory resolve and
// list by the same rules.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gazette::dosnames {

// Where record `recordNumber` (first = 1) of `recordSize` bytes starts;
// FileError 63 for record 0, a size of 0 or an offset past any file's size.
std::uint64_t RecordOffset(std::size_t recordSize, std::size_t recordNumber, std::string_view path);

// ASCII letters alone change case: the door's names are DOS names.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// `directory` and `name` with one "/" between them; `name` alone when
// `directory` is empty.
std::string Join(const std::string& directory, std::string_view name);
// The folder part of `path` ("." when there is none, "/" for the root) and
// its last component.
std::string DirectoryOf(const std::string& path);
std::string NameOf(const std::string& path);

// "\" as "/", a leading drive letter dropped.
std::string NormalDosPath(std::string_view dosPath);
// The non-empty components between the "/" of `path`.
std::vector<std::string> Components(std::string_view path);

// The key a file read is remembered by: the absolute DOS path (relative
// ones taken from `currentFolder`) in capitals with no doubled "/", so
// that every spelling of a name the door uses finds the file read under it.
std::string IdentityKey(std::string_view dosPath, const std::string& currentFolder);

// NAME.EXT with a name of 1-8 and an extension of 0-3 valid characters.
bool ValidDosName(std::string_view name);
// The eleven-character directory-entry form of a name or pattern: the name
// padded to 8, the extension to 3; a "*" fills the rest of its part with "?".
std::array<char, 11> PaddedForm(std::string_view text);
// Whether `name` matches the padded `pattern` ("?" matching anything).
bool WildcardMatch(const std::array<char, 11>& pattern, std::string_view name);

// A listing's folder and pattern: the pattern up to its first zero, and a
// folder it carries itself ("NEWS\*.USA") joined to `directory`.
struct Listing {
  std::string directory;
  std::string pattern;  // empty: nothing can match
};
Listing SplitListing(std::string_view directory, std::string_view pattern);

// Whether `candidate` is a temporary name of a write-back of `name`:
// ".NAME." and `suffixLength` ASCII letters or digits.
bool IsTempNameOf(std::string_view candidate, const std::string& name, std::size_t suffixLength);

// The paths as the host wrote them (NoteHostSpelling), and the host's own
// spelling of the leading components of a path that agrees with one.
class HostSpellings {
 public:
  void Note(std::string_view asWritten);
  // For each component of `parts`, the host's own spelling of it, as far as
  // a noted path agrees with `parts` from the start but for case (the
  // longest such agreement).
  std::vector<std::string> SpellingOf(bool absolute, const std::vector<std::string>& parts) const;

 private:
  struct Spelling {
    bool absolute;
    std::vector<std::string> parts;
  };
  std::vector<Spelling> spellings_;
};

// What resolving a path asks of the files themselves.
struct ResolveSteps {
  // Whether anything has the name `path` ("" is the current folder).
  std::function<bool(const std::string& path)> exists;
  // The entry of `folder` equal to `name` but for case, the first in byte
  // order; empty when there is none (or `folder` is no folder).
  std::function<std::optional<std::string>(const std::string& folder, std::string_view name)> findIgnoringCase;
  // For a folder that accounts besides its owner may write to, the spelling
  // of `part` to take there (empty: none exists), `host` the host's own
  // spelling of it; empty optional for any other folder. May throw the
  // refusal of a path. Not given: no folder is such a one.
  std::function<std::optional<std::string>(const std::string& folder, const std::string& part,
                                           const std::string& host)>
      sharedFolderSpelling;
};

// The existing path `dosPath` names, as FileSystem::ResolveDosPath
// describes, found through `steps`.
std::string ResolveDosPath(std::string_view dosPath, const HostSpellings& spellings, const ResolveSteps& steps);

// `lines`, each followed by `lineEnd`.
std::string JoinLines(const std::vector<std::string>& lines, std::string_view lineEnd);

}  // namespace gazette::dosnames
