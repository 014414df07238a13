/*
 * Reads a non-blocking terminal line into one growing buffer and searches that buffer for expected
 * text. Pump is the sole reader of the descriptor; ExpectAny, Drain and Send call it while they
 * wait, so output keeps flowing in whichever of them is active. The cursor marks what earlier
 * matches consumed, and text after it stays available for the next search.
 */
#include "caller.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "common.h"

namespace bench {

std::size_t Caller::Pump(int timeoutMs) {
  std::size_t total = 0;
  std::int64_t deadline = NowNs() + static_cast<std::int64_t>(timeoutMs) * 1000000;
  for (;;) {
    char buffer[65536];
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      received_.append(buffer, static_cast<std::size_t>(n));
      total += static_cast<std::size_t>(n);
      hungUp_ = false;
      continue;
    }
    // Bytes already read are returned before the error is looked at, so a hang-up behind them is
    // noticed by the next call.
    if (total > 0) return total;
    // EIO: no slave is open right now (not yet opened, or the door closed
    // and re-opens its port). Poll would report a hang-up at once, so wait
    // in small steps instead of spinning.
    if (n < 0 && errno == EIO) hungUp_ = true;
    std::int64_t left = (deadline - NowNs()) / 1000000;
    if (left <= 0) return 0;
    if (hungUp_) {
      SleepMs(left < 2 ? left : 2);
      continue;
    }
    pollfd p{fd_, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r > 0 && (p.revents & POLLHUP) && !(p.revents & POLLIN)) hungUp_ = true;
  }
}

std::size_t Caller::ExpectAny(const std::vector<std::string_view>& patterns, int timeoutMs) {
  std::int64_t deadline = NowNs() + static_cast<std::int64_t>(timeoutMs) * 1000000;
  for (;;) {
    std::size_t best = std::string::npos, which = 0;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      auto at = received_.find(patterns[i], cursor_);
      // The earliest match in the stream wins, not the first pattern listed; on a tie the strict
      // comparison keeps the lower index.
      if (at != std::string::npos && at < best) {
        best = at;
        which = i;
      }
    }
    if (best != std::string::npos) {
      cursor_ = best + patterns[which].size();
      return which;
    }
    std::int64_t left = (deadline - NowNs()) / 1000000;
    if (left <= 0) {
      std::string wanted;
      for (auto p : patterns) wanted += (wanted.empty() ? "" : " or ") + Printable(p, 40);
      std::string tail = received_.substr(cursor_ > received_.size() ? received_.size() : cursor_);
      if (tail.size() > 200) tail = tail.substr(tail.size() - 200);
      throw Failure(name_ + ": waited " + std::to_string(timeoutMs) + " ms for " + wanted +
                    "; last bytes: " + Printable(tail, 400));
    }
    if (companion_) companion_->Pump(0);
    // Slices of at most 20 ms bring the loop back to the companion regularly.
    Pump(static_cast<int>(left < 20 ? left : 20));
  }
}

void Caller::Drain(int quietMs, int maxMs) {
  std::int64_t end = NowNs() + static_cast<std::int64_t>(maxMs) * 1000000;
  while (NowNs() < end) {
    std::size_t got = Pump(quietMs);
    // Companion bytes count too, so quiet means that both lines were silent.
    if (companion_) got += companion_->Pump(0);
    if (got == 0) return;
  }
}

void Caller::Send(std::string_view bytes) {
  // Recorded before writing, because Pump may append output while the write is still incomplete.
  sendOffsets_.push_back(received_.size());
  while (!bytes.empty()) {
    ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      Pump(5);  // the door is not reading; keep its output flowing meanwhile
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    throw Failure(name_ + ": the line is gone while typing " + Printable(bytes, 40));
  }
}

}  // namespace bench
