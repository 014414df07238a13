// The environment of the programs the door runs. The archive and transfer
// adapters travel with the door's binary, and the door runs them from there
// by their absolute path: a PKZIP planted in a node folder, or anywhere on
// the host's PATH, never runs in their place, whatever the environment the
// host starts doors with. Their folder also goes on the children's PATH,
// after the host's own entries, for the programs the adapters run (zip and
// lrzsz) and for a command that names no adapter. An empty or relative PATH
// entry ("", ".", "bin") would search the folder a child happens to run in,
// which other accounts may write to: no child gets one.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace gazette {

// Why a program of the door's may not be taken from `folder`: empty when
// the folder, after any links, and every folder above it can be changed only
// by root or `self` (a folder above that others may write counts when its
// sticky bit keeps them from renaming what is in it). Otherwise the reason,
// naming the first folder that fails.
std::string FolderOpenToOthers(const std::string& folder, uid_t self);

// Where the door's own programs (the archive and transfer adapters, the
// console library) are taken from.
struct ProgramFolder {
  std::string path;     // the folder, links resolved; empty when none fits
  std::string refused;  // a folder beside the binary that was refused
  std::string why;      // the reason
};

// The program folder for a door binary at `executable`: `../libexec/gazette`
// beside an installed binary (bin/gazette), else `libexec/gazette` in the
// binary's own folder (the build tree stages the adapters there). The first
// of these that is a directory is taken only when no other account could
// have put a program there; when none is, `installed` (the folder the
// programs are installed in, fixed when the door was built) is the fallback,
// under the same condition. A door binary linked or copied into a folder
// that others may write thus never runs what they put beside it.
ProgramFolder FindProgramFolder(const std::string& executable, const std::string& installed, uid_t self);

// The same for the running program, found through /proc/self/exe with the
// folder fixed at build time and the effective user; worked out once.
const ProgramFolder& DoorProgramFolder();

// DoorProgramFolder().path: where the adapters and the console library are.
const std::string& AdapterFolder();

// PATH for a child: the absolute entries of the inherited value (or the
// system's usual folders when the host passed none, or none of them is
// absolute), then `adapters` unless it is empty or already one of them.
std::string ChildSearchPath(const std::string& adapters, const char* inherited);

// `command` (a line for /bin/sh -c) with its first word, when that word is a
// plain name of an executable file in `adapters`, replaced by that file's
// absolute path, quoted for the shell. Anything else unchanged.
std::string WithAdapterPath(const std::string& command, const std::string& adapters);

// `environment` (a null-terminated NAME=value list, as `environ`) with PATH
// set by ChildSearchPath.
std::vector<std::string> ChildEnvironment(char* const* environment, const std::string& adapters);

}  // namespace gazette
