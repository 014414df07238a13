// The bytes of a file in memory as a text reader's source: the bytes as
// they were when it was opened.
#pragma once

#include <algorithm>
#include <string>

#include "platform/file_system.h"

namespace gazette::testing {

class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, bytes_.size() - at_);
    std::copy_n(bytes_.data() + at_, n, buffer);
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

}  // namespace gazette::testing
