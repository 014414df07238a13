// What the host chose for this run beyond the classic command tail: from the
// program's options and environment, set before StartDoor runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "platform/link.h"

namespace gazette {

struct HostSettings {
  // Instead of configuration line 1 (the same treatment: capitals, tokens).
  std::optional<std::string> dropFile;
  // Instead of the drop file's node; also what %PCBNODE% and %WCNODEID%
  // stand for in the drop file's path.
  std::optional<int> node;
  // The host named the caller's link itself (GAZETTE_LINK or --link): the
  // call is remote on it whatever the drop file says about the port.
  bool linkExplicit = false;
  // The sysop's console is the terminal the door was started on, which
  // nobody named (--console, GAZETTE_CONSOLE): during a remote call it may
  // be the caller's. See SysopKeysOffered and ShellOffered.
  bool consoleImplied = false;
  CallerCharset charset = CallerCharset::kCp437;
  // The connection the drop file handed over (DOOR32.SYS comm type 1 or 2
  // and its handle); start-up opens it unless the host set a link itself.
  std::optional<HandedOverLine> handedOver;
  // Why the door ended before it could serve anybody, for the host's log.
  std::string note;
  // The connection speed as the drop file wrote it, where the reader put
  // "LOCAL" in its place (a speed of 0, no port): a call that a link the
  // host named makes remote shows this word, not LOCAL.
  std::string speedWord;
  // What the reader found odd in a drop file it still took (and how it took
  // it), for the sysop's log once the file is read.
  std::vector<std::string> remarks;
  // How the lines of the text drop file read last ended, so that its
  // write-back ends them the same way; empty when it had no line end.
  std::string dropLineEnd;
};

}  // namespace gazette
