// Fuzzes the two readers of "key=value;..." texts: the connection
// descriptor parser that every public call runs first on its caller's text,
// and the connection string reader that takes passwords out of a string
// before it is shown or kept.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "ado/ConnectionString.h"
#include "data/CParse.h"
#include "values/ComError.h"
#include "values/Variant.h"

namespace {

using fa::fuzz::Require;

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool HasOuterBlank(std::string_view text) {
  return !text.empty() && (text.front() == ' ' || text.back() == ' ');
}

bool HasOuterSpace(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  return !text.empty() && (is_space(text.front()) || is_space(text.back()));
}

// Every stored pair reads back through GetProperty under its own spelling
// and under another case; keys are what stood before an "=", blanks
// trimmed, and no two differ by case alone.
void CheckPairs(const fa::CParse& parser) {
  std::set<std::string> folded_keys;
  for (const auto& [key, value] : parser.Pairs()) {
    Require(!key.empty(), "a stored key is empty");
    Require(key.find('=') == std::string::npos, "a stored key holds '='");
    Require(!HasOuterBlank(key), "a stored key keeps outer blanks");
    Require(!HasOuterBlank(value), "a stored value keeps outer blanks");
    Require(parser.GetProperty(key) == value, "GetProperty differs from the stored value");
    Require(parser.GetProperty(UpperAscii(key)) == value,
            "GetProperty depends on the case of the key");
    Require(folded_keys.insert(UpperAscii(key)).second, "two stored keys differ by case only");
  }
}

// A typed property gives the stored text, or raises "no entry" (5) when
// the key is absent.
void CheckTextProperty(const fa::CParse& parser, std::string_view key,
                       const std::function<std::string()>& read) {
  const std::optional<std::string> stored = fa::FindEntry(parser.Pairs(), key);
  const bool present = stored.has_value();
  try {
    const std::string value = read();
    Require(present, "a typed property was read without its key");
    Require(value == *stored, "a typed property differs from the stored value");
  } catch (const fa::ComError& error) {
    Require(!present, "a typed property raised although its key is present");
    Require(error.Number() == fa::kErrInvalidProcedureCall, "a missing key raised no error 5");
  }
}

// UserID is the stored text read as a 32-bit number; text that is none
// raises "type mismatch" (13).
void CheckUserId(const fa::CParse& parser) {
  const std::optional<std::string> stored = fa::FindEntry(parser.Pairs(), "UserID");
  const bool present = stored.has_value();
  fa::Variant expected;
  const bool is_number =
      present && fa::ChangeType(expected, fa::Variant(*stored), fa::VT_I4) == fa::kOk;
  try {
    const std::int32_t id = parser.UserID();
    Require(is_number, "UserID read a value that is no 32-bit number");
    Require(expected == fa::Variant(id), "UserID differs from the stored number");
  } catch (const fa::ComError& error) {
    Require(!is_number, "UserID raised for a number");
    Require(error.Number() == (present ? fa::kErrTypeMismatch : fa::kErrInvalidProcedureCall),
            "UserID raised an unexpected number");
  }
}

void CheckIsIndustry(const fa::CParse& parser) {
  const std::optional<std::string> stored = fa::FindEntry(parser.Pairs(), "AcctType");
  const bool present = stored.has_value();
  try {
    const bool industry = parser.IsIndustry();
    Require(present, "IsIndustry answered without its key");
    Require(industry == (UpperAscii(*stored) == "GY"), "IsIndustry misreads AcctType");
  } catch (const fa::ComError& error) {
    Require(!present, "IsIndustry raised although its key is present");
    Require(error.Number() == fa::kErrInvalidProcedureCall, "a missing AcctType raised no error 5");
  }
}

void FuzzDescriptor(std::string_view text) {
  fa::CParse parser;
  try {
    Require(parser.ParseString(text), "ParseString returned false");
  } catch (const fa::ComError& error) {
    Require(error.Number() == fa::kErrDuplicateKey, "ParseString raised other than 457");
  }
  Require(parser.PropsString() == text, "PropsString is not the parsed text");
  CheckPairs(parser);
  CheckTextProperty(parser, "UserName", [&] { return parser.UserName(); });
  CheckTextProperty(parser, "DBMS Name", [&] { return parser.ConDBMSName(); });
  CheckTextProperty(parser, "DBMS Version", [&] { return parser.ConDBMSVersion(); });
  CheckTextProperty(parser, "ConnectString", [&] { return parser.ConStr(); });
  CheckTextProperty(parser, "LANGUAGE", [&] { return parser.LanguageID(); });
  CheckUserId(parser);
  CheckIsIndustry(parser);
}

// Without(key) must read back as the same entries less those named `key`.
// Every value the reader gives has a written form: one read from braces
// holds no "}", and one read without them holds no ";", does not start
// with "{" and has no outer white space, so it reads back as it is.
void CheckWithout(const fa::ConnectionString& connection, std::string_view key) {
  const fa::ConnectionString reread(connection.Without(key));
  std::vector<std::pair<std::string, std::string>> expected;
  for (const auto& entry : connection.Entries()) {
    if (!fa::EqualsIgnoreCase(entry.first, key)) expected.push_back(entry);
  }
  Require(reread.Entries() == expected, "the text of Without does not read back as the entries");
}

void FuzzConnectionString(std::string_view text) {
  const fa::ConnectionString connection(text);
  const auto& entries = connection.Entries();
  for (const auto& entry : entries) {
    const std::string& key = entry.first;
    Require(!key.empty(), "a connection string key is empty");
    Require(key.find_first_of(";=") == std::string::npos, "a key holds ';' or '='");
    Require(!HasOuterSpace(key), "a connection string key keeps outer blanks");
  }
  // Get and Without look at every entry: a few keys are enough.
  constexpr std::size_t kKeysToTry = 4;
  for (std::size_t i = 0; i < entries.size() && i < kKeysToTry; ++i) {
    const std::string& key = entries[i].first;
    const auto first = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) {
      return fa::EqualsIgnoreCase(entry.first, key);
    });
    Require(connection.Get(UpperAscii(key)) == first->second,
            "Get gives other than the first entry of its key");
    CheckWithout(connection, key);
  }
  CheckWithout(connection, "PWD");
  CheckWithout(connection, "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fa::fuzz::AsText(data, size);
  FuzzDescriptor(text);
  FuzzConnectionString(text);
  return 0;
}
