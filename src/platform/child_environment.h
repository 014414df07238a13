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

#include <string>
#include <vector>

namespace gazette {

// The adapters' folder for a door binary at `executable`: `../libexec/gazette`
// beside an installed binary (bin/gazette), else `libexec/gazette` in the
// binary's own folder (the build tree stages the adapters there). Empty when
// neither is a directory.
std::string AdapterFolderFor(const std::string& executable);

// The same for the running program, found through /proc/self/exe; worked out
// once.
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
