// The table the suite prints: one row per measured figure, with its side-by-
// side reference where one exists, the target and whether it is met.
#pragma once

#include <string>
#include <vector>

namespace bench {

enum class Verdict { kMet, kMissed, kReported, kFailed };

struct Row {
  std::string what;
  std::string figure;
  std::string reference;  // measured in the same run; may be empty
  std::string target;
  Verdict verdict = Verdict::kReported;
  std::string note;  // printed under the table
};

class Report {
 public:
  void Add(Row row) { rows_.push_back(std::move(row)); }
  // A scenario that could not run to its end.
  void Fail(const std::string& what, const std::string& why);
  const std::vector<Row>& Rows() const { return rows_; }

  std::string Text() const;      // aligned columns for a terminal
  std::string Markdown() const;  // for BENCHMARKS.md
  bool AllMet() const;

 private:
  std::vector<Row> rows_;
};

const char* VerdictText(Verdict verdict);

}  // namespace bench
