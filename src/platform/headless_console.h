// No sysop's console: the screen model still runs, nothing is drawn and the
// keyboard never yields a key.
#pragma once

#include "platform/console.h"

namespace gazette {

class HeadlessConsole : public LocalConsole {
 public:
  void Present(const ScreenModel&) override {}
  std::string ReadKey() override { return {}; }
  void Bell() override {}
  void Suspend() override {}
  void Resume() override {}
  bool IsHeadless() const override { return true; }
};

}  // namespace gazette
