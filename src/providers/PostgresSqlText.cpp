#include "providers/PostgresSqlText.h"

#include <cctype>

#include "values/Text.h"

namespace fa {

namespace {

bool IsNameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalpha(u) || c == '_' || u >= 0x80;
}

bool IsNamePart(char c) {
  return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$';
}

// The end of a quoted run that began before `from`, just past the closing
// `quote`; a doubled quote stays inside. An unclosed run ends the text.
std::size_t QuoteEnd(std::string_view sql, std::size_t from, char quote, bool backslash_escapes) {
  for (std::size_t i = from; i < sql.size(); ++i) {
    if (backslash_escapes && sql[i] == '\\') {
      ++i;
    } else if (sql[i] == quote) {
      if (i + 1 < sql.size() && sql[i + 1] == quote) {
        ++i;
      } else {
        return i + 1;
      }
    }
  }
  return sql.size();
}

// The length of the "$tag$" that opens a dollar-quoted literal at `at`, or
// 0. "$1" is a parameter and "a$b" a name, neither a quote.
std::size_t DollarTagLength(std::string_view sql, std::size_t at) {
  if (sql[at] != '$' || (at > 0 && IsNamePart(sql[at - 1]))) return 0;
  std::size_t i = at + 1;
  if (i < sql.size() && IsNameStart(sql[i])) {
    while (i < sql.size() && IsNamePart(sql[i]) && sql[i] != '$') ++i;
  }
  return i < sql.size() && sql[i] == '$' ? i + 1 - at : 0;
}

std::size_t BlockCommentEnd(std::string_view sql, std::size_t at) {
  int depth = 0;
  for (std::size_t i = at; i + 1 < sql.size(); ++i) {
    if (sql[i] == '/' && sql[i + 1] == '*') {
      ++depth;
      ++i;
    } else if (sql[i] == '*' && sql[i + 1] == '/') {
      ++i;
      if (--depth == 0) return i + 1;
    }
  }
  return sql.size();
}

std::size_t CommentEnd(std::string_view sql, std::size_t at) {
  if (sql.substr(at, 2) == "--") {
    const std::size_t newline = sql.find('\n', at);
    return newline == std::string_view::npos ? sql.size() : newline + 1;
  }
  if (sql.substr(at, 2) == "/*") return BlockCommentEnd(sql, at);
  return at;
}

// An E'...' literal: the E stands alone, not at the end of a longer name.
bool IsEscapeStringPrefix(std::string_view sql, std::size_t quote_at) {
  return quote_at > 0 && (sql[quote_at - 1] == 'E' || sql[quote_at - 1] == 'e') &&
         (quote_at < 2 || !IsNamePart(sql[quote_at - 2]));
}

// The end of the literal, quoted name or comment that starts at `at`, or
// `at` itself when none starts there.
std::size_t SkipQuoted(std::string_view sql, std::size_t at, bool backslash_escapes) {
  switch (sql[at]) {
    case '\'':
      return QuoteEnd(sql, at + 1, '\'', backslash_escapes || IsEscapeStringPrefix(sql, at));
    case '"':
      return QuoteEnd(sql, at + 1, '"', false);
    case '$': {
      const std::size_t tag_length = DollarTagLength(sql, at);
      if (tag_length == 0) return at;
      const std::size_t close = sql.find(sql.substr(at, tag_length), at + tag_length);
      return close == std::string_view::npos ? sql.size() : close + tag_length;
    }
    default:
      return CommentEnd(sql, at);
  }
}

}  // namespace

MarkedStatement NumberMarkers(std::string_view sql, bool backslash_escapes) {
  MarkedStatement marked;
  marked.text.reserve(sql.size() + 16);
  std::size_t copied = 0;
  for (std::size_t i = 0; i < sql.size();) {
    if (const std::size_t end = SkipQuoted(sql, i, backslash_escapes); end != i) {
      i = end;
      continue;
    }
    if (sql[i] == '?') {
      marked.text.append(sql.substr(copied, i - copied));
      marked.text += '$';
      marked.text += std::to_string(++marked.markers);
      copied = i + 1;
    }
    ++i;
  }
  marked.text.append(sql.substr(copied));
  return marked;
}

std::string FirstKeyword(std::string_view sql) {
  std::size_t i = 0;
  while (i < sql.size()) {
    if (std::isspace(static_cast<unsigned char>(sql[i]))) {
      ++i;
    } else if (const std::size_t end = CommentEnd(sql, i); end != i) {
      i = end;
    } else {
      break;
    }
  }
  std::size_t end = i;
  while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end]))) ++end;
  return ToUpperAscii(sql.substr(i, end - i));
}

}  // namespace fa
