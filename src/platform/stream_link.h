// Caller links on descriptors the host hands over: standard input and output
// (GAZETTE_LINK=stdio), an inherited connected descriptor (fd:N), and the
// same speaking telnet (telnet:N); and the socket the door connects to the
// host itself (connect:HOST:PORT, telnet-connect:HOST:PORT).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/posix_link.h"
#include "platform/telnet.h"

namespace gazette {

class RawTerminal;

class StreamLink : public PosixLink {
 public:
  // Reads the caller from `inFd` and writes to `outFd` (the same for fd:N).
  // The descriptors stay open when the link ends; they are the host's.
  StreamLink(int inFd, int outFd);
  // The descriptor comes from `connect` at the first open (a socket it
  // returns, or -1 with the reason set); the link owns and closes it.
  using Connector = std::function<int(std::string& error)>;
  explicit StreamLink(Connector connect);
  ~StreamLink() override;

  // A terminal on either descriptor is put into raw mode at the first open
  // and kept so until the link is destroyed: the idle re-open of the port
  // must not hand the caller a cooked, echoing line for two seconds.
  bool Open(int port, std::int32_t speed, int flowControl) override;
  void Close() override;
  bool Uses(const struct stat& st) const override;

 protected:
  // Runs once, after the first successful open.
  virtual void Greet() {}

 private:
  int in_fd_;
  int out_fd_;
  Connector connect_;
  bool owns_fd_ = false;
  bool greeted_ = false;
  std::unique_ptr<RawTerminal> raw_in_;
  std::unique_ptr<RawTerminal> raw_out_;
};

class TelnetLink : public StreamLink {
 public:
  explicit TelnetLink(int fd) : StreamLink(fd, fd) {}
  explicit TelnetLink(Connector connect) : StreamLink(std::move(connect)) {}

 protected:
  void Greet() override;
  void DecodeIncoming(std::string_view raw, std::string& data) override;
  void EncodeOutgoing(std::string_view data, std::string& wire) override;

 private:
  TelnetFilter filter_;
};

}  // namespace gazette
