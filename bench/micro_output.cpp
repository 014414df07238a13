// In-process micro-benchmarks of the output path: the display routine for an
// ANSI caller (plain text and text with colour codes), a whole category
// menu, and the local screen model taking a screen of ANSI output. They use
// the in-memory doubles, so they measure the door's own work only.
#include <benchmark/benchmark.h>

#include <string>

#include "session/door.h"
#include "news/menu.h"
#include "screen/display.h"
#include "pcscreen/screen_model.h"
#include "support/fakes.h"

namespace {

using gazette::testing::DoorHarness;

// What the caller was sent is dropped now and then, so that memory does not
// grow with the iteration count.
void Forget(DoorHarness& h) {
  if (h.link.sent.size() > (1u << 20)) {
    h.link.sent.clear();
    h.link.sends.clear();
  }
}

void BM_DisplayTextPlainPiece(benchmark::State& state) {
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  for (auto _ : state) {
    gazette::DisplayText(h.door, "Legal Issues of the Day", 14, 0, 0, 0, 6, 10);
    Forget(h);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DisplayTextPlainPiece);

void BM_DisplayTextColourCodes(benchmark::State& state) {
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  for (auto _ : state) {
    gazette::DisplayText(h.door, " Press (%}ENTER}) to Continue or (%}E}) to Exit ", 12, 0, 0, 0,
                         23, 1, 0, 1, 0, 1);
    Forget(h);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DisplayTextColourCodes);

void BM_MenuBoxLayout(benchmark::State& state) {
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  std::size_t bytes = 0;
  for (auto _ : state) {
    h.door.rec.CursorRow = 1;
    h.door.rec.CursorColumn = 1;
    std::size_t before = h.link.sent.size();
    gazette::ShowMenuAnsi(h.door);
    bytes += h.link.sent.size() - before;
    Forget(h);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_MenuBoxLayout);

void BM_ScreenModelMenuScreen(benchmark::State& state) {
  // One box menu as the caller receives it, fed to a fresh model.
  DoorHarness h;
  h.MakeRemoteAnsiCaller();
  h.door.rec.CursorRow = 1;
  h.door.rec.CursorColumn = 1;
  h.link.sent.clear();
  gazette::ShowMenuAnsi(h.door);
  const std::string screen = h.link.sent;
  gazette::ScreenModel model;
  for (auto _ : state) {
    model.SetCursor(1, 1);
    model.Write(screen);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * screen.size()));
}
BENCHMARK(BM_ScreenModelMenuScreen);

}  // namespace

BENCHMARK_MAIN();
