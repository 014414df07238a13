// The scripted caller: it sits on the master side of a pseudo-terminal,
// keeps everything the door sends with arrival times, waits for texts to
// appear and types answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

class Caller {
 public:
  explicit Caller(int fd, std::string name = "caller") : fd_(fd), name_(std::move(name)) {}

  // Reads whatever is waiting, waiting at most `timeoutMs` for the first
  // byte. Returns the number of bytes read (0 on timeout or hang-up).
  std::size_t Pump(int timeoutMs);
  // Waits until one of `patterns` appears after the cursor; returns its
  // index and moves the cursor past it. Throws Failure after `timeoutMs`.
  std::size_t ExpectAny(const std::vector<std::string_view>& patterns, int timeoutMs = 15000);
  void Expect(std::string_view pattern, int timeoutMs = 15000) { ExpectAny({pattern}, timeoutMs); }
  // Reads until nothing has arrived for `quietMs` (at most `maxMs`).
  void Drain(int quietMs, int maxMs = 5000);
  // Writes all of `bytes` (one write where the pseudo-terminal allows).
  void Send(std::string_view bytes);
  // Moves the cursor to the end of what has arrived.
  void SkipAll() { cursor_ = received_.size(); }

  const std::string& Received() const { return received_; }
  // How much had arrived at each Send, in order (for cutting what arrived
  // into the answers to each key).
  const std::vector<std::size_t>& SendOffsets() const { return sendOffsets_; }
  std::size_t Cursor() const { return cursor_; }
  // True once the other side has hung up (no slave open and nothing left).
  bool HungUp() const { return hungUp_; }
  int Fd() const { return fd_; }
  // Another line read alongside this one whenever this one waits (the
  // sysop's console), so that neither side of the door can block.
  void SetCompanion(Caller* other) { companion_ = other; }

 private:
  int fd_;
  std::string name_;
  std::string received_;
  std::size_t cursor_ = 0;
  std::vector<std::size_t> sendOffsets_;
  bool hungUp_ = false;
  Caller* companion_ = nullptr;
};

}  // namespace bench
