// Fuzzes the text rules of code trees: the segments of a code, a code's
// parent and short number, and the two ways a code enters a statement (as
// a LIKE pattern that matches only itself, and as a quoted literal).
// Codes come from callers, so any byte may be in them.
//
// Input: byte 0 is the number of levels to strip, as a signed byte; the
// rest is a code, optionally followed by a NUL byte and a second code (up
// to any further NUL) that serves as a candidate ancestor.
#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "data/Dialect.h"
#include "status/CodeTree.h"
#include "status/StatusUpdate.h"

namespace {

using fa::fuzz::Require;

std::int32_t CountDots(std::string_view text) {
  return static_cast<std::int32_t>(std::count(text.begin(), text.end(), '.'));
}

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Evaluates LIKE with the escape character of the dialects on a real
// engine, so the escaping is judged by what a database makes of it.
class LikeMatcher {
 public:
  LikeMatcher() {
    sqlite3* db = nullptr;
    Require(sqlite3_open(":memory:", &db) == SQLITE_OK, "cannot open an in-memory database");
    db_.reset(db);
    // As the SQLite provider runs it: LIKE respects case.
    Require(
        sqlite3_exec(db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr) == SQLITE_OK,
        "cannot make LIKE case-sensitive");
    sqlite3_stmt* statement = nullptr;
    const std::string sql = std::string("SELECT ?1 LIKE ?2") + fa::Dialect::kLikeEscapeClause;
    Require(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK,
            "cannot prepare the LIKE query");
    statement_.reset(statement);
  }

  // REQUIRES: neither text holds a NUL byte (SQL functions stop there).
  bool Matches(std::string_view text, std::string_view pattern) const {
    sqlite3_stmt* statement = statement_.get();
    sqlite3_reset(statement);
    sqlite3_bind_text(statement, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, pattern.data(), static_cast<int>(pattern.size()),
                      SQLITE_TRANSIENT);
    Require(sqlite3_step(statement) == SQLITE_ROW, "the LIKE query failed");
    return sqlite3_column_int(statement, 0) != 0;
  }

 private:
  struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
  };
  struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };
  std::unique_ptr<sqlite3, CloseDatabase> db_;
  std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement_;
};

void CheckStripLeadingLevels(std::string_view code, std::int32_t levels) {
  const std::string rest = fa::CodeTree::StripLeadingLevels(code, levels);
  Require(code.ends_with(rest), "StripLeadingLevels gave no suffix of the code");
  if (levels <= 0 || CountDots(code) < levels) {
    Require(rest == code, "StripLeadingLevels cut a code with too few levels");
    return;
  }
  const std::string_view stripped = code.substr(0, code.size() - rest.size());
  Require(stripped.ends_with('.') && CountDots(stripped) == levels,
          "StripLeadingLevels did not cut right after the levels-th dot");
}

void CheckParentAndShortNumber(std::string_view code) {
  const std::string parent = fa::CodeTree::ParentNumber(code);
  if (code.find('.') == std::string_view::npos) {
    Require(parent.empty(), "a top-level code has a parent");
  } else {
    const std::string_view last = code.substr(code.rfind('.') + 1);
    Require(parent + "." + std::string(last) == code,
            "parent and last segment do not make the code");
    Require(fa::CodeTree::IsBeneath(code, parent), "a code is not beneath its parent");
  }

  const std::string short_number = fa::StatusUpdate::GetShortNumber(code);
  const std::string_view trimmed = TrimBlanks(code);
  Require(short_number.find('.') == std::string::npos, "a short number holds a dot");
  if (trimmed.find('.') == std::string_view::npos) {
    Require(short_number == trimmed, "the short number of a top-level code is not the code");
  } else {
    Require(fa::CodeTree::ParentNumber(trimmed) + "." + short_number == trimmed,
            "parent and short number do not make the code");
  }
}

void CheckIsBeneath(std::string_view code, std::string_view other) {
  const std::string child = std::string(code) + "." + std::string(other);
  Require(fa::CodeTree::IsBeneath(child, code), "a child code is not beneath its parent");
  Require(!fa::CodeTree::IsBeneath(code, code), "a code is beneath itself");
  if (fa::CodeTree::IsBeneath(code, other)) {
    Require(!fa::CodeTree::IsBeneath(other, code), "two codes are beneath each other");
    Require(fa::CodeTree::StripLeadingLevels(code, CountDots(other) + 1) ==
                code.substr(other.size() + 1),
            "a descendant does not continue its ancestor after a dot");
  }
}

// The range that finds a subtree holds exactly the codes that start with
// the prefix, under byte order (SQLite's BINARY collation, PostgreSQL's
// "C").
void CheckPrefixBounds(std::string_view code, std::string_view other) {
  const std::string prefix = std::string(code) + ".";
  const auto [lower, upper] = fa::Dialect::PrefixBounds(prefix);
  const auto bytes = [](std::string_view a, std::string_view b) {
    return std::string_view(a).compare(b);  // memcmp order, as char_traits<char> compares
  };
  for (const std::string_view candidate : {other, std::string_view(prefix)}) {
    const bool in_range = bytes(candidate, lower) >= 0 && bytes(candidate, upper) < 0;
    Require(in_range == candidate.starts_with(prefix),
            "the prefix range and the prefix disagree on a code");
  }
  const std::string child = prefix + std::string(other);
  Require(bytes(child, lower) >= 0 && bytes(child, upper) < 0, "a child lies outside the range");
}

void CheckQuotedLiteral(std::string_view code) {
  const std::string literal = fa::Dialect::QuotedLiteral(code);
  Require(literal.size() >= 2 && literal.front() == '\'' && literal.back() == '\'',
          "a literal is not between quotes");
  std::string read_back;
  for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
    if (literal[i] == '\'') {
      Require(i + 2 < literal.size() && literal[i + 1] == '\'',
              "a quote inside a literal is alone");
      ++i;
    }
    read_back += literal[i];
  }
  Require(read_back == code, "a literal does not read back as its text");
}

void CheckEscapeLike(std::string_view code) {
  const std::string pattern = fa::Dialect::EscapeLike(code);
  std::string read_back;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == fa::Dialect::kLikeEscape) {
      Require(i + 1 < pattern.size() &&
                  std::string_view("%_[!").find(pattern[i + 1]) != std::string_view::npos,
              "an escape character escapes nothing special");
      read_back += pattern[++i];
    } else {
      Require(c != '%' && c != '_' && c != '[', "a pattern character is left unescaped");
      read_back += c;
    }
  }
  Require(read_back == code, "an escaped pattern does not read back as its text");

  // SQLite refuses patterns beyond its limit (50,000 bytes by default).
  constexpr std::size_t kLongestPattern = 40000;
  if (pattern.size() > kLongestPattern) return;
  static const LikeMatcher matcher;
  Require(matcher.Matches(code, pattern), "an escaped code does not match itself");
  Require(!matcher.Matches(std::string(code) + "Q", pattern), "an escaped code matches more");
  std::string unwild(code);
  std::replace_if(
      unwild.begin(), unwild.end(), [](char ch) { return ch == '%' || ch == '_'; }, 'Q');
  if (unwild != code) {
    Require(!matcher.Matches(unwild, pattern), "an escaped code still acts as a wildcard");
  }
  const std::string descendants = pattern + ".%";
  Require(matcher.Matches(std::string(code) + ".1", descendants),
          "the descendant pattern misses a child");
  Require(!matcher.Matches(code, descendants), "the descendant pattern matches the code itself");
  Require(!matcher.Matches(std::string(code) + "Q1", descendants),
          "the descendant pattern matches a sibling that shares the prefix");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::int32_t levels = static_cast<std::int8_t>(data[0]);
  const std::string_view rest = fa::fuzz::AsText(data + 1, size - 1);
  const std::size_t split = rest.find('\0');
  const std::string_view code = rest.substr(0, split);
  std::string_view other =
      split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
  other = other.substr(0, other.find('\0'));

  CheckStripLeadingLevels(code, levels);
  CheckParentAndShortNumber(code);
  CheckIsBeneath(code, other);
  CheckPrefixBounds(code, other);
  CheckQuotedLiteral(code);
  CheckEscapeLike(code);
  return 0;
}
