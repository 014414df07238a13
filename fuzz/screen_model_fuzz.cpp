// The local screen model's interpretation of arbitrary console output: no
// crash, the cursor and window always on the screen, and a byte stream cut
// anywhere (or fed one byte at a time) leaves the same screen as the whole.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzz_common.h"
#include "pcscreen/screen_model.h"

namespace {

using gazette::ScreenModel;

void CheckSane(const ScreenModel& screen) {
  FUZZ_CHECK(screen.CursorRow() >= 1 && screen.CursorRow() <= ScreenModel::kRows);
  FUZZ_CHECK(screen.CursorColumn() >= 1 && screen.CursorColumn() <= ScreenModel::kColumns);
  FUZZ_CHECK(screen.WindowTop() >= 1 && screen.WindowTop() <= screen.WindowBottom());
  FUZZ_CHECK(screen.WindowBottom() <= ScreenModel::kRows);
}

void CheckSame(const ScreenModel& a, const ScreenModel& b) {
  FUZZ_CHECK(a.Cells() == b.Cells());
  FUZZ_CHECK(a.CursorRow() == b.CursorRow());
  FUZZ_CHECK(a.CursorColumn() == b.CursorColumn());
  FUZZ_CHECK(a.Attribute() == b.Attribute());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int top = in.ConsumeIntegralInRange(-2, 27);
  const int bottom = in.ConsumeIntegralInRange(-2, 27);
  const std::size_t cut = in.ConsumeIntegral<std::uint16_t>();
  const std::string bytes = in.ConsumeRemainingBytesAsString();
  const std::size_t split = bytes.empty() ? 0 : cut % (bytes.size() + 1);

  ScreenModel whole;
  ScreenModel halves;
  ScreenModel bytewise;
  for (ScreenModel* s : {&whole, &halves, &bytewise}) {
    s->SetWindow(top, bottom);
    CheckSane(*s);
  }

  whole.Write(bytes);
  halves.Write(std::string_view(bytes).substr(0, split));
  CheckSane(halves);
  halves.Write(std::string_view(bytes).substr(split));
  for (char ch : bytes) {
    bytewise.Write(std::string_view(&ch, 1));
    CheckSane(bytewise);
  }

  CheckSane(whole);
  CheckSane(halves);
  CheckSame(whole, halves);
  CheckSame(whole, bytewise);
  const int bells = whole.TakeBells();
  FUZZ_CHECK(halves.TakeBells() == bells);
  FUZZ_CHECK(bytewise.TakeBells() == bells);

  // The direct writes of the status line take any position without harm.
  const int row = static_cast<int>(cut % 31) - 3;
  whole.PutText(row, static_cast<int>(split % 90) - 5, bytes, 0x1F);
  whole.LineEnd();
  CheckSane(whole);
  return 0;
}
