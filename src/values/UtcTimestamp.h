// A moment in UTC to the millisecond, as the status history records it and
// as people name it: ISO 8601 text with or without an offset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fa {

class UtcTimestamp {
 public:
  // The clock's time now, to the millisecond.
  static UtcTimestamp Now();
  // ISO 8601: a date ("2026-12-31"), or a date and a time joined by "T" or
  // a blank ("2026-12-31T23:59", seconds and up to nine fraction digits
  // optional), followed by "Z" or an offset ("+08:00", "+0800", "-05");
  // a time without either is UTC, a date alone its midnight in UTC. Also
  // reads the stored form. Nothing for any other text or a day that does
  // not exist.
  static std::optional<UtcTimestamp> Parse(std::string_view text);

  // "YYYY-MM-DD HH:MM:SS.mmm": the form the history stores, which sorts as
  // the moments do.
  [[nodiscard]] std::string StoredText() const;
  // "YYYY-MM-DDTHH:MM:SS.mmmZ".
  [[nodiscard]] std::string IsoText() const;

  [[nodiscard]] std::int64_t MillisecondsSinceEpoch() const { return milliseconds_; }
  friend bool operator==(UtcTimestamp a, UtcTimestamp b) {
    return a.milliseconds_ == b.milliseconds_;
  }
  friend bool operator<(UtcTimestamp a, UtcTimestamp b) {
    return a.milliseconds_ < b.milliseconds_;
  }

 private:
  explicit UtcTimestamp(std::int64_t milliseconds) : milliseconds_(milliseconds) {}
  [[nodiscard]] std::string Text(char between, const char* after) const;

  std::int64_t milliseconds_;
};

}  // namespace fa
