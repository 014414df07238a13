#include "door/sysop_log.h"

#include <cstdio>

namespace gazette {

std::string LogField(std::string_view text) {
  std::string clean(text);
  for (char& c : clean) {
    const unsigned char code = static_cast<unsigned char>(c);
    if (code < 0x20 || code == 0x7F) c = '?';
  }
  return clean;
}

std::string LogTimestamp(const LocalTime& at) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", at.year, at.month, at.day,
                at.hour, at.minute, at.second);
  return text;
}

namespace {

std::string Head(const LocalTime& at, int node) {
  return LogTimestamp(at) + " node " + std::to_string(node) + " ";
}

}  // namespace

std::string CallRecord(const LocalTime& at, const CallSummary& call) {
  return Head(at, call.node) + "call: caller \"" + LogField(call.caller) + "\", link " +
         LogField(call.link) + ", ended " + LogField(call.ending) + ", " +
         std::to_string(call.minutes) + (call.minutes == 1 ? " minute" : " minutes");
}

std::string FailureRecord(const LocalTime& at, int node, std::string_view subject,
                          std::string_view cause) {
  return Head(at, node) + "failure: " + LogField(subject) + ": " + LogField(cause);
}

std::string Named(std::string_view kind, std::string_view name) {
  return std::string(kind) + " \"" + LogField(name) + "\"";
}

void SysopLogger::Failure(int node, std::string_view subject, std::string_view cause) {
  std::string key(subject);
  key += '\n';
  key += cause;
  if (!failures_.insert(key).second) return;
  sink_->Write(FailureRecord(clock_.Now(), node, subject, cause));
}

void SysopLogger::CallEnded(const CallSummary& call) {
  if (call_logged_) return;
  call_logged_ = true;
  sink_->Write(CallRecord(clock_.Now(), call));
}

}  // namespace gazette
