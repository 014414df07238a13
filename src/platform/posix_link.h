// What every real caller link shares: non-blocking reads and writes on one
// or two descriptors and the carrier rules for links without modem lines.
//
// Output is held back and written in one piece when the door is about to
// wait (Flush), when kHeldOutputBound bytes are waiting, before a child takes
// the line and when the link closes: a screen is one write, not one per
// piece of text.
//
// Descriptors handed to the door by the host (standard input and output,
// fd:N) are shared with the host and with later programs; they are never
// switched to non-blocking mode where that can be avoided: sockets are used
// with MSG_DONTWAIT, and terminals and pipes through a private re-opening of
// the same file. Only when neither works is the shared one made non-blocking,
// and put back when the link ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "platform/link.h"
#include "platform/posix_clock.h"

namespace gazette {

class PosixLink : public LinkBackend {
 public:
  ~PosixLink() override;

  bool IsOpen() const override { return open_; }
  bool Send(std::string_view bytes) override;
  bool Flush() override;
  bool SendLast(std::string_view bytes) override;
  std::optional<std::uint8_t> Receive() override;
  bool Carrier() override;
  void FlushInput() override;
  int PollFd() const override;
  void ReleaseIdleMemory() override;

  // Appends the caller's data that is available now to `data`, without
  // waiting and with at most one read: the caller of this waits in poll(2)
  // on PollFd() next. False once the caller is gone.
  virtual bool ReceiveAvailable(std::string& data);
  // Appends what an earlier look at the line (a carrier check) read and
  // kept, without reading.
  virtual void TakeBuffered(std::string& data);
  // A poll(2) on PollFd() has just reported whatever there was (the
  // caller's bytes and a hang-up alike) and what it reported was taken:
  // the next carrier check needs no read of its own.
  virtual void NoteLineLookedAt();

  // Whether the terminal or file `st` describes is this link's own, so that
  // the sysop's console is never drawn on the caller's line. `st` is as
  // IdentifyOpenFile (platform/terminal_identity.h) gives it, and the link
  // looks through alias names of its own terminal in the same way.
  virtual bool Uses(const struct stat& st) const = 0;

  // A send that makes no progress for this long counts as a lost carrier:
  // a caller whose line stays blocked (flow control held, a socket nobody
  // reads) is as gone as one who hung up, and the door must not hang.
  void set_stall_limit_ms(std::int64_t ms) { stall_limit_ms_ = ms; }
  static constexpr std::int64_t kDefaultStallLimitMs = 60000;
  // What the stall limit is counted in; the system's monotonic clock unless
  // given. It must outlive the link.
  void set_deadlines(Deadlines& deadlines) { deadlines_ = &deadlines; }

  // Why the last Open() failed, for the host's log.
  const std::string& last_error() const { return last_error_; }
  std::string Problem() const override { return last_error_; }

 protected:
  // Starts using `inFd` and `outFd` (they may be the same). `owned` says the
  // link opened them itself (non-blocking already, shared with nobody but a
  // child it starts). False, with last_error() set, when they are unusable.
  bool Attach(int inFd, int outFd, bool owned);
  // Stops using them; the original descriptors stay open.
  void Detach();
  bool attached() const { return in_.io_fd >= 0; }

  // Turns raw bytes from the line into the caller's data (the telnet layer
  // takes its protocol out here) and data into what goes on the line.
  virtual void DecodeIncoming(std::string_view raw, std::string& data) { data.append(raw); }
  virtual void EncodeOutgoing(std::string_view data, std::string& wire) { wire.append(data); }
  // False when the modem's carrier-detect line is down.
  virtual bool LineCarrier() { return true; }

  // Appends bytes that are ready for the line (already encoded) to the held
  // output, behind everything held before them.
  void Hold(std::string_view wire) { held_.append(wire); }
  // Writes `wire` as it is: one write(2) unless the line takes it in parts.
  // After a hang-up signal it writes what the line takes at once and waits
  // for nothing: the way out has only seconds.
  bool WriteWire(std::string_view wire);
  bool lost() const { return lost_; }

  bool open_ = false;
  std::string last_error_;

 private:
  struct Channel {
    int io_fd = -1;         // what the door reads or writes
    bool owns_io_fd = false;
    int given_fd = -1;      // the descriptor as handed in
    bool socket = false;
    bool restore_flags = false;  // O_NONBLOCK was set on a shared description
    int saved_flags = 0;
  };
  bool Prepare(Channel& channel, int fd, bool owned, bool forReading, bool forWriting);
  static void Release(Channel& channel);
  // Reads once without waiting; false when the caller is gone.
  bool Fill();
  bool PollHangup();

  Channel in_;
  Channel out_;
  bool separate_out_ = false;
  std::string input_;
  std::size_t input_pos_ = 0;
  std::string held_;  // output not yet written, already encoded
  // Set when Carrier() has just read the line and found nothing, so that the
  // Receive() right after it in the same input turn needs no second read.
  bool just_found_empty_ = false;
  // Set when Receive() handed out the last byte of what a read brought.
  // The next look at the line (Carrier, then Receive) then skips its read:
  // the door finds nothing and waits in poll(2), which reports both new
  // bytes and a hang-up, so that empty read would only cost a system call
  // per key. Once only: a loop that looks at the line again without a poll
  // in between reads it as before.
  bool drained_ = false;
  bool lost_ = false;
  std::int64_t stall_limit_ms_ = kDefaultStallLimitMs;
  Deadlines* deadlines_ = &SystemDeadlines();
};

}  // namespace gazette
