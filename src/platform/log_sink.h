// Where the sysop's log goes: behind an interface so that the door's records
// can be checked in memory and the real one can append to a file shared by
// every node.
#pragma once

#include <string>

namespace gazette {

class LogSink {
 public:
  virtual ~LogSink() = default;
  // One record: a single line without its line end, written whole.
  virtual void Write(const std::string& record) = 0;
};

// Keeps nothing: for a door that no log was connected to.
class NoLogSink : public LogSink {
 public:
  void Write(const std::string&) override {}
};

}  // namespace gazette
