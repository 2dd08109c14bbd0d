// The connection descriptor parser: "key=value;key=value", where a value in
// braces may hold ";" and "=". Keys compare without regard to case. The
// whole text is kept too, since it is handed on unchanged to the outside
// components.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ado/ConnectionString.h"
#include "data/Descriptor.h"

namespace fa {

class CParse {
 public:
  CParse() = default;
  // Releases the thread's resource loader, so the next translated message
  // loads its catalogue afresh.
  ~CParse();
  CParse(const CParse&) = delete;
  CParse& operator=(const CParse&) = delete;

  // Parses `to_parse`, replacing any earlier result; returns true. Malformed
  // text is never refused: an entry without "=" joins the next key, an empty
  // key ends the parse, a value missing its "}" runs to the end. Raises
  // ComError 457 when a key comes twice.
  bool ParseString(std::string_view to_parse);

  // The value stored under `name`. Raises ComError 5 when it is absent.
  [[nodiscard]] std::string GetProperty(std::string_view name) const;

  [[nodiscard]] const std::string& PropsString() const { return Parsed().Text(); }
  // The parse itself, shared with the outside components the call asks
  // (DescriptorInCall).
  [[nodiscard]] const std::shared_ptr<const Descriptor>& Shared() const { return parsed_; }
  [[nodiscard]] std::string UserName() const { return GetProperty("UserName"); }
  // Raises ComError 13 when the value is no number.
  [[nodiscard]] std::int32_t UserID() const;
  [[nodiscard]] std::string ConDBMSName() const { return GetProperty("DBMS Name"); }
  [[nodiscard]] std::string ConDBMSVersion() const { return GetProperty("DBMS Version"); }
  [[nodiscard]] std::string ConStr() const { return GetProperty("ConnectString"); }
  // The connection string of `descriptor`, for code that opens connections
  // of its own rather than through a data source. Raises as ParseString and
  // ConStr do.
  static std::string ConnectStringOf(std::string_view descriptor);
  [[nodiscard]] std::string LanguageID() const { return GetProperty("LANGUAGE"); }
  [[nodiscard]] bool IsIndustry() const;

  // The entries of `text`, in order, as ParseString reads them, for every
  // reader of a descriptor: one grammar, so that all of them see the same
  // database, user and language. Raises ComError 457 when a key comes twice
  // (in any letter case).
  using Entries = TextEntries;
  static Entries ReadEntries(std::string_view text);

  // The parser's token steps, public for their tests. Each consumes from
  // `remaining`.
  static std::string_view TakeToken(std::string_view& remaining, std::string_view delimiter);
  static std::string TakeKey(std::string_view& remaining);
  static std::string TakeValue(std::string_view& remaining);

  [[nodiscard]] const Entries& Pairs() const { return Parsed().Entries(); }

 private:
  [[nodiscard]] const Descriptor& Parsed() const;

  std::shared_ptr<const Descriptor> parsed_;
};

}  // namespace fa
