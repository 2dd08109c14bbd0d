#include "providers/SqlBatch.h"

#include <cctype>

#include "values/Text.h"

namespace fa {

namespace {

bool IsNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// The length of the PostgreSQL dollar quote's tag ("$$", "$body$") that
// starts at `at`, or 0 when none does: "$1" is a parameter, and a "$"
// inside a name belongs to the name.
std::size_t DollarTagLength(std::string_view sql, std::size_t at) {
  if (at > 0 && IsNameCharacter(sql[at - 1])) return 0;
  std::size_t end = at + 1;
  if (end < sql.size() && std::isdigit(static_cast<unsigned char>(sql[end]))) return 0;
  while (end < sql.size() && sql[end] != '$' && IsNameCharacter(sql[end])) ++end;
  return end < sql.size() && sql[end] == '$' ? end + 1 - at : 0;
}

// The length of the quoted text or comment that starts at `at`, or 0 when
// none starts there. An unclosed one runs to the end of the text.
std::size_t SkippedLength(std::string_view sql, std::size_t at) {
  const std::string_view rest = sql.substr(at);
  std::string_view closer;
  std::size_t opener_length = 1;
  switch (rest.front()) {
    case '\'':
      closer = "'";
      break;
    case '"':
      closer = "\"";
      break;
    case '`':
      closer = "`";
      break;
    case '[':
      closer = "]";
      break;
    case '-':
      if (!rest.starts_with("--")) return 0;
      closer = "\n";
      opener_length = 2;
      break;
    case '/':
      if (!rest.starts_with("/*")) return 0;
      closer = "*/";
      opener_length = 2;
      break;
    case '$':
      opener_length = DollarTagLength(sql, at);
      if (opener_length == 0) return 0;
      closer = rest.substr(0, opener_length);
      break;
    default:
      return 0;
  }
  // A doubled quote inside quotes ('it''s') reads as a close and a reopen,
  // which skips the same text.
  const std::size_t close = rest.find(closer, opener_length);
  return close == std::string_view::npos ? rest.size() : close + closer.size();
}

// True when `text` holds something besides blanks and comments.
bool HasStatement(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (std::isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    const bool comment = text.substr(i).starts_with("--") || text.substr(i).starts_with("/*");
    if (!comment) return true;
    i += SkippedLength(text, i);
  }
  return false;
}

// Follows the words of one statement to tell whether a ";" ends it: not
// inside the BEGIN ... END body of a CREATE TRIGGER, where the statements
// of the body end in ";" too. CASE ... END may stand in the body.
class TriggerBody {
 public:
  void Word(std::string_view word) {
    ++words_;
    if (words_ == 1) {
      create_ = EqualsIgnoreCase(word, "CREATE");
    } else if (create_ && depth_ == 0 && EqualsIgnoreCase(word, "TRIGGER")) {
      trigger_ = true;
    } else if (trigger_ && depth_ == 0 && EqualsIgnoreCase(word, "BEGIN")) {
      depth_ = 1;
    } else if (depth_ > 0 && EqualsIgnoreCase(word, "CASE")) {
      ++depth_;
    } else if (depth_ > 0 && EqualsIgnoreCase(word, "END")) {
      --depth_;
    }
  }
  [[nodiscard]] bool Inside() const { return depth_ > 0; }
  void Reset() { *this = TriggerBody(); }

 private:
  std::size_t words_ = 0;
  bool create_ = false;
  bool trigger_ = false;
  int depth_ = 0;
};

}  // namespace

std::vector<BatchStatement> SplitBatch(std::string_view sql) {
  std::vector<BatchStatement> statements;
  std::size_t start = 0;
  std::size_t placeholders = 0;
  TriggerBody body;
  auto finish = [&](std::size_t end) {
    const std::string_view text = sql.substr(start, end - start);
    if (HasStatement(text)) statements.push_back({text, placeholders});
    placeholders = 0;
    body.Reset();
  };
  for (std::size_t i = 0; i < sql.size();) {
    if (const std::size_t skipped = SkippedLength(sql, i); skipped > 0) {
      i += skipped;
    } else if (sql[i] == ';' && !body.Inside()) {
      finish(i);
      start = ++i;
    } else if (IsNameCharacter(sql[i])) {
      const std::size_t word_start = i;
      while (i < sql.size() && IsNameCharacter(sql[i])) ++i;
      body.Word(sql.substr(word_start, i - word_start));
    } else {
      if (sql[i] == '?') ++placeholders;
      ++i;
    }
  }
  finish(sql.size());
  return statements;
}

RowCount RowCountOf(std::string_view statement) {
  std::size_t at = 0;
  while (at < statement.size()) {
    const unsigned char c = static_cast<unsigned char>(statement[at]);
    if (std::isspace(c) || c == '(') {
      ++at;
    } else if (const std::size_t skipped = SkippedLength(statement, at);
               skipped > 0 && (c == '-' || c == '/')) {
      at += skipped;
    } else {
      break;
    }
  }
  std::size_t end = at;
  while (end < statement.size() && std::isalpha(static_cast<unsigned char>(statement[end]))) {
    ++end;
  }
  const std::string_view word = statement.substr(at, end - at);
  for (const char* changing : {"INSERT", "UPDATE", "DELETE", "MERGE", "REPLACE"}) {
    if (EqualsIgnoreCase(word, changing)) return RowCount::kChanged;
  }
  for (const char* querying : {"SELECT", "WITH", "VALUES", "TABLE", "SHOW", "EXPLAIN"}) {
    if (EqualsIgnoreCase(word, querying)) return RowCount::kUnknown;
  }
  return word.empty() ? RowCount::kUnknown : RowCount::kNone;
}

}  // namespace fa
