/*
 * Runs UTF-8 text through one of two ICU transforms and back to UTF-8. Each transform is a
 * function-local static, so it is built once and lives until the program ends.
 */
#include "feeds/transliterate.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

namespace gazette::feeds {

namespace {

// One transform, built when first needed. ICU's transliterators keep state
// while they run, so one call at a time.
class Transform {
 public:
  explicit Transform(const char* id) : id_(id) {}

  std::string Apply(std::string_view utf8) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Marked as built before the attempt, so a transform ICU cannot make is not tried again on
    // every call; transform_ then stays empty and the text is returned as it came.
    if (!built_) {
      built_ = true;
      UErrorCode status = U_ZERO_ERROR;
      transform_.reset(icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id_),
                                                           UTRANS_FORWARD, status));
      if (U_FAILURE(status)) transform_.reset();
    }
    if (!transform_) return std::string(utf8);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
    transform_->transliterate(text);
    std::string out;
    text.toUTF8String(out);
    return out;
  }

 private:
  const char* id_;
  std::mutex mutex_;
  bool built_ = false;
  std::unique_ptr<icu::Transliterator> transform_;
};

}  // namespace

std::string ToLatin(std::string_view utf8) {
  // The parts run from left to right: the Russian rules come first, and Any-Latin takes the
  // scripts they leave.
  static Transform transform("Russian-Latin/BGN; Any-Latin");
  return transform.Apply(utf8);
}

std::string ToAscii(std::string_view utf8) {
  static Transform transform("Latin-ASCII");
  return transform.Apply(utf8);
}

}  // namespace gazette::feeds
