// Drop files as bytes in memory, by path: what the format tests and the
// fuzzer hand the readers, and what a writer's files are written back into.
// Lines are read by the door's own text reader; nothing is ever refused for
// its owner or a link.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error_codes.h"
#include "platform/dos_names.h"
#include "platform/file_system.h"
#include "session/drop_file_source.h"
#include "support/string_source.h"

namespace gazette::testing {

class MemoryDropFiles final : public DropFileSource {
 public:
  MemoryDropFiles() = default;
  explicit MemoryDropFiles(std::map<std::string, std::string> named) : files(std::move(named)) {}

  // The files by path.
  std::map<std::string, std::string> files;
  // Contents for paths not in `files`: the first path asked for that is
  // not there takes the first of them, and so on (the fuzzer's input parts,
  // in the order a reader asks for its files).
  std::deque<std::string> unnamed;
  unsigned owner = 1000;
  unsigned doorAccount = 1000;

  int Exists(const std::string& path) override { return Find(path) != nullptr ? -1 : 0; }
  void Resolve(const std::string&) override {}

  SourceLines Lines(const std::string& path, std::size_t maxLines) override {
    TextFileReader reader(std::make_unique<StringSource>(Get(path)), path, owner);
    SourceLines out;
    out.lines = reader.ReadLines(maxLines);
    out.lineEnd = reader.FirstLineEnd();
    out.owner = owner;
    return out;
  }

  std::uint64_t Length(const std::string& path) override { return Get(path).size(); }

  std::vector<std::uint8_t> Record(const std::string& path, std::size_t size, std::size_t number,
                                   const std::vector<unsigned>*) override {
    if (number == 0) throw FileError{error::kBadRecordNumber, "bad record number in " + path};
    const std::string& text = Get(path);
    const std::size_t offset = (number - 1) * size;
    if (offset + size > text.size() || offset / size != number - 1) {
      throw FileError{error::kInputPastEnd, "record past end of " + path};
    }
    return std::vector<std::uint8_t>(text.begin() + std::ptrdiff_t(offset),
                                     text.begin() + std::ptrdiff_t(offset + size));
  }

  unsigned DoorAccount() override { return doorAccount; }

  // The writer's files written in: a text file replaced whole, its lines
  // ended by `lineEnd` (CR LF when empty), a record over its place in a
  // file that is there.
  void Write(const std::vector<DropOutput>& outputs, const std::string& lineEnd) {
    for (const DropOutput& output : outputs) {
      if (output.recordSize == 0) {
        files[output.path] = dosnames::JoinLines(output.lines, lineEnd.empty() ? "\r\n" : lineEnd);
        continue;
      }
      std::string& text = Get(output.path);
      const std::size_t offset = (output.recordNumber - 1) * output.recordSize;
      if (text.size() < offset + output.recordSize) text.resize(offset + output.recordSize, '\0');
      std::copy(output.record.begin(), output.record.end(), text.begin() + std::ptrdiff_t(offset));
    }
  }

 private:
  std::string* Find(const std::string& path) {
    const auto found = files.find(path);
    if (found != files.end()) return &found->second;
    if (unnamed.empty()) return nullptr;
    std::string& taken = files[path] = std::move(unnamed.front());
    unnamed.pop_front();
    return &taken;
  }

  std::string& Get(const std::string& path) {
    std::string* text = Find(path);
    if (text == nullptr) throw FileError{error::kFileNotFound, "no file " + path};
    return *text;
  }
};

}  // namespace gazette::testing
