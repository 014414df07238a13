// The caller's link as main() hands it to the door: the link the settings
// chose, until the drop file hands over a connection of its own (DOOR32.SYS
// names an inherited descriptor). Everything else is passed straight on.
#pragma once

#include <memory>

#include "platform/posix_link.h"

namespace gazette {

class HandOverLink : public PosixLink {
 public:
  explicit HandOverLink(std::unique_ptr<PosixLink> chosen);

  // Replaces the chosen link while it is closed: a serial line or a telnet
  // socket on the inherited descriptor `line.handle`.
  bool TakeHandOver(const HandedOverLine& line) override;

  bool Open(int port, std::int32_t speed, int flowControl) override;
  void Close() override { current_->Close(); }
  bool IsOpen() const override { return current_->IsOpen(); }
  bool Send(std::string_view bytes) override { return current_->Send(bytes); }
  bool Flush() override { return current_->Flush(); }
  bool SendLast(std::string_view bytes) override { return current_->SendLast(bytes); }
  std::optional<std::uint8_t> Receive() override { return current_->Receive(); }
  bool Carrier() override { return current_->Carrier(); }
  void FlushInput() override { current_->FlushInput(); }
  int PollFd() const override { return current_->PollFd(); }
  void ReleaseIdleMemory() override { current_->ReleaseIdleMemory(); }
  bool ReceiveAvailable(std::string& data) override { return current_->ReceiveAvailable(data); }
  void TakeBuffered(std::string& data) override { current_->TakeBuffered(data); }
  void NoteLineLookedAt() override { current_->NoteLineLookedAt(); }
  bool Uses(const struct stat& st) const override { return current_->Uses(st); }
  std::string Problem() const override { return current_->Problem(); }

 private:
  std::unique_ptr<PosixLink> current_;
};

}  // namespace gazette
