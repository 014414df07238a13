// The environment of the programs the door runs. The archive and transfer
// adapters travel with the door's binary, so the door puts their folder on
// the children's PATH itself: a host that starts doors with a bare or
// replaced environment still gets working downloads, and the sysop never has
// to edit PATH for the door. The folder goes after the host's own entries,
// so a PKZIP or dsz that the host's PATH names on purpose still wins.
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

// PATH for a child: the inherited value (or the system's usual folders when
// the host passed none), then `adapters`. The inherited value unchanged when
// `adapters` is empty or already one of its entries.
std::string ChildSearchPath(const std::string& adapters, const char* inherited);

// `environment` (a null-terminated NAME=value list, as `environ`) with PATH
// set by ChildSearchPath.
std::vector<std::string> ChildEnvironment(char* const* environment, const std::string& adapters);

}  // namespace gazette
