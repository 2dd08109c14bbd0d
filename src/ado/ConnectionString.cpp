/*
 * Splits the text once, in the constructor, into an ordered list of key and value pairs that the
 * lookups scan from the front. Duplicate keys are kept: reading returns the first, while Without
 * drops every entry of that name and writes the others out through FormatEntry.
 */
#include "ado/ConnectionString.h"

#include <cctype>

namespace fa {

ConnectionString::ConnectionString(std::string_view text) {
  while (!text.empty()) {
    const std::size_t eq = text.find('=');
    const std::size_t semi = text.find(';');
    // In "abc;k=v" the semicolon at 3 comes before the "=" at 5, so "abc" has no value and reading
    // resumes at "k=v".
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      // An entry without "=": skip it.
      text.remove_prefix(semi == std::string_view::npos ? text.size() : semi + 1);
      continue;
    }
    const std::string key(TrimSpace(text.substr(0, eq)));
    text.remove_prefix(eq + 1);
    const std::string_view rest = TrimSpace(text);
    std::string value;
    // The first "}" ends the value, so "{a;b}x;k=v" gives "a;b"; the "x" is passed over and "k=v"
    // comes next. With no "}", the value takes all the remaining text.
    if (!rest.empty() && rest.front() == '{') {
      const std::size_t close = rest.find('}');
      value = std::string(rest.substr(1, close == std::string_view::npos ? rest.npos : close - 1));
      const std::size_t next =
          close == std::string_view::npos ? std::string_view::npos : rest.find(';', close);
      text = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
    } else {
      const std::size_t end = text.find(';');
      value = std::string(TrimSpace(text.substr(0, end)));
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    // An entry such as "=v" is consumed but not kept.
    if (!key.empty()) entries_.emplace_back(key, std::move(value));
  }
}

std::optional<std::string> FindEntry(const TextEntries& entries, std::string_view key) {
  for (const auto& [name, value] : entries) {
    if (EqualsIgnoreCase(name, key)) return value;
  }
  return std::nullopt;
}

std::optional<std::string> ConnectionString::Get(std::string_view key) const {
  return FindEntry(entries_, key);
}

std::string ConnectionString::GetOr(std::string_view key, std::string fallback) const {
  return Get(key).value_or(std::move(fallback));
}

std::string ConnectionString::FormatEntry(std::string_view key, std::string_view value) {
  // The constructor trims unbraced values, so white space at the ends would be lost without
  // braces.
  const bool needs_braces =
      value.find(';') != std::string_view::npos || (!value.empty() && value.front() == '{') ||
      (!value.empty() && (std::isspace(static_cast<unsigned char>(value.front())) ||
                          std::isspace(static_cast<unsigned char>(value.back()))));
  std::string entry(key);
  entry += '=';
  if (needs_braces) {
    entry += '{';
    entry += value;
    entry += '}';
  } else {
    entry += value;
  }
  return entry + ';';
}

std::string ConnectionString::Without(std::string_view key) const {
  std::string text;
  for (const auto& [name, value] : entries_) {
    if (EqualsIgnoreCase(name, key)) continue;
    text += FormatEntry(name, value);
  }
  return text;
}

}  // namespace fa
