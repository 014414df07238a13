/*
 * Collects result rows and renders them as an aligned text table or as Markdown, in the order they
 * were added. Both forms print the table first and then the notes that are not empty. A failed
 * scenario becomes an ordinary row, so it shows up in the table and also makes the overall check
 * fail.
 */
#include "report.h"

#include <algorithm>

namespace bench {

const char* VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::kMet: return "met";
    case Verdict::kMissed: return "MISSED";
    case Verdict::kReported: return "reported";
    case Verdict::kFailed: return "FAILED";
  }
  return "?";
}

void Report::Fail(const std::string& what, const std::string& why) {
  Add({what, "did not complete", "", "", Verdict::kFailed, what + ": " + why});
}

// Rows that are merely reported do not count against the result, and a report without rows passes.
bool Report::AllMet() const {
  return std::none_of(rows_.begin(), rows_.end(), [](const Row& r) {
    return r.verdict == Verdict::kMissed || r.verdict == Verdict::kFailed;
  });
}

std::string Report::Text() const {
  const char* heads[] = {"what", "figure", "reference (same run)", "target", "verdict"};
  // Starts from the lengths of the headings, so a column is never narrower than its title. Widths
  // count bytes, not characters.
  std::size_t width[5] = {4, 6, 20, 6, 7};
  auto cells = [](const Row& r) {
    return std::vector<std::string>{r.what, r.figure, r.reference, r.target, VerdictText(r.verdict)};
  };
  for (const auto& r : rows_) {
    auto c = cells(r);
    for (int i = 0; i < 5; ++i) width[i] = std::max(width[i], c[i].size());
  }
  std::string out;
  auto line = [&](const std::vector<std::string>& c) {
    for (int i = 0; i < 5; ++i) {
      out += c[i];
      // The last column gets no padding; blanks left by empty cells are trimmed below.
      if (i < 4) out += std::string(width[i] - c[i].size() + 2, ' ');
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += '\n';
  };
  line({heads[0], heads[1], heads[2], heads[3], heads[4]});
  // Four gaps of two blanks between five columns: with the bare headings the rule is 43 + 8 = 51
  // dashes long.
  std::size_t total = 8;
  for (auto w : width) total += w;
  out += std::string(total, '-') + '\n';
  for (const auto& r : rows_) line(cells(r));
  bool first = true;
  for (const auto& r : rows_) {
    if (r.note.empty()) continue;
    if (first) out += "\nNotes:\n";
    first = false;
    out += "- " + r.note + '\n';
  }
  return out;
}

std::string Report::Markdown() const {
  std::string out = "| what | figure | reference (same run) | target | verdict |\n|---|---|---|---|---|\n";
  auto esc = [](std::string s) {
    std::string o;
    // A bare bar would end the table cell, so "a|b" becomes "a\|b".
    for (char c : s) o += c == '|' ? std::string("\\|") : std::string(1, c);
    return o;
  };
  for (const auto& r : rows_)
    out += "| " + esc(r.what) + " | " + esc(r.figure) + " | " + esc(r.reference) + " | " +
           esc(r.target) + " | " + VerdictText(r.verdict) + " |\n";
  bool first = true;
  for (const auto& r : rows_) {
    if (r.note.empty()) continue;
    if (first) out += "\n";
    first = false;
    out += "- " + esc(r.note) + "\n";
  }
  return out;
}

}  // namespace bench
