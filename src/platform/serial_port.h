// The serial-port kit as the door uses it: seven operations on one link and
// the carrier-loss notification, which runs a handler from inside the
// character-ready and send operations when the carrier is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/charset.h"
#include "platform/link.h"

namespace gazette {

// Answer of a FOSSIL open when the driver is present (hex 1954).
inline constexpr std::int16_t kFossilPresent = 6484;

class SerialPort {
 public:
  explicit SerialPort(LinkBackend& backend) : backend_(backend) {}

  // Port 0 opens nothing and every later operation does nothing. With
  // `fossil` 1, `word` receives kFossilPresent exactly when the link opened
  // (0 otherwise); without, `word` is the IRQ and is left as it is.
  // Returns whether the link is open afterwards.
  bool SerialOpen(int port, std::int16_t& word, int dataBits, int parity,
                  std::int32_t speed, int flowControl, int fossil);
  void SerialClose();
  // Sends `text` unless the link is closed; a lost carrier stops the send and
  // raises the notification. The link may hold the bytes back until
  // SerialFlushOutput (see LinkBackend::Send).
  void SerialSendText(std::string_view text);
  // Writes what the link holds back; a lost carrier found by that write
  // raises the notification, as a failed send does.
  void SerialFlushOutput();
  // On the way out: a line end unless the last text sent ended one, so
  // that whatever the caller's terminal shows next (the host's menu or a
  // shell prompt) starts on a fresh line. Sent after a hang-up or
  // termination signal too; a line that is gone is not reported.
  void SerialEndLine();
  // 1 when a received character waits, else 0; with the carrier down it
  // raises the notification and answers 0.
  int SerialCharReady();
  // The next received character (0-255), or 0 at once when none waits.
  int SerialReadChar();
  // The same, but telling a received NUL apart from nothing received: empty
  // at once when no character waits.
  std::optional<std::uint8_t> SerialTakeChar();
  // Nonzero when the carrier is gone; 0 when present or the link is closed.
  int SerialCarrier();
  void SerialFlushInput();

  bool IsOpen() const { return open_; }

  // The notification: `handler` runs when the carrier is found gone while it
  // is switched on. While the handler runs, further notifications are held
  // back, so the handler's own output does not re-enter it.
  void SetCarrierLossHandler(std::function<void()> handler) { handler_ = std::move(handler); }
  void SetCarrierLossNotification(bool on) { notify_ = on; }
  bool CarrierLossNotification() const { return notify_; }

  // The caller's character set: the conversion stage between the door's
  // code page 437 and the link, on the way out and on the way in.
  void SetCharset(CallerCharset charset) { charset_.Set(charset); }

 private:
  void RaiseCarrierLoss();
  // Takes received bytes through the character-set stage until one
  // character is ready or the link has nothing more now.
  bool FillReady();

  LinkBackend& backend_;
  bool open_ = false;
  bool notify_ = false;
  bool in_handler_ = false;
  std::function<void()> handler_;
  CharsetStage charset_;
  // Whether the last text sent ended with a line feed.
  bool at_line_start_ = true;
  // Characters that came through the stage and were not read yet.
  std::string ready_;
  std::size_t ready_pos_ = 0;
};

}  // namespace gazette
