/*
 * Holds the process's one file system object, built on first use; a reference from ProcessFiles
 * dies when ForgetHostFilesForTesting replaces it.
 */
#include "platform/dos_files.h"

#include <memory>

namespace gazette {

namespace {

std::unique_ptr<PosixFileSystem>& Instance() {
  static std::unique_ptr<PosixFileSystem> files = std::make_unique<PosixFileSystem>();
  return files;
}

}  // namespace

PosixFileSystem& ProcessFiles() { return *Instance(); }

void ForgetHostFilesForTesting() { Instance() = std::make_unique<PosixFileSystem>(); }

}  // namespace gazette
