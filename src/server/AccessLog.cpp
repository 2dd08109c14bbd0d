/*
 * Formats one request as a line of text or JSON and writes it to the shared stream. The line is
 * built completely before the mutex is taken, so threads wait for each other only during output.
 * In text form the strings of the entry pass through Escaped; in JSON form the library does the
 * escaping.
 */
#include "server/AccessLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <ostream>

namespace fa {

namespace {

std::string UtcNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The remainder keeps the part below one second: 1700000000123 ms since the epoch gives 123.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  // gmtime_r fills the caller's struct, whereas gmtime returns shared storage that another logging
  // thread could overwrite.
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(millis));
  return text;
}

// `text` with each control character, the quote that closes a reason and
// the backslash that would make an escape ambiguous written as \xHH.
std::string Escaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the test for
    // being below 0x20; as unsigned it is left alone.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\' || c == '"') {
      char hex[8];
      // A newline becomes the four characters \x0A, which fit the buffer with their terminator.
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      escaped += hex;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace

void AccessLog::Write(const AccessEntry& entry) {
  const std::string time = UtcNow();
  const double milliseconds = entry.seconds * 1000;
  std::string line;
  if (format_ == Format::kJson) {
    // ordered_json keeps the fields in the order written here.
    nlohmann::ordered_json json = {{"time", time},
                                   {"client", entry.client},
                                   {"user", entry.user ? nlohmann::ordered_json(*entry.user)
                                                       : nlohmann::ordered_json(nullptr)},
                                   {"method", entry.method},
                                   {"route", entry.route},
                                   {"status", entry.status},
                                   {"ms", milliseconds}};
    if (!entry.reason.empty()) json["reason"] = entry.reason;
    // A client's address is our own text, but replace rather than fail
    // should anything not UTF-8 reach a field.
    line = json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  } else {
    char duration[32];
    // 0.0123 seconds is written as 12.300ms.
    std::snprintf(duration, sizeof duration, "%.3fms", milliseconds);
    line = time + " " + Escaped(entry.client) +
           " user=" + (entry.user ? std::to_string(*entry.user) : "-") + " " +
           Escaped(entry.method) + " " + Escaped(entry.route) + " " + std::to_string(entry.status) +
           " " + duration;
    if (!entry.reason.empty()) line += " reason=\"" + Escaped(entry.reason) + "\"";
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  out_ << line << '\n' << std::flush;
}

}  // namespace fa
