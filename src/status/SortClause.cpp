/*
 * Turns a caller's sort text into a list made up of known columns and directions only. SortClause
 * cuts the text at commas and SortItem checks each piece; one refused piece refuses the whole
 * text.
 */
#include "status/SortClause.h"

#include <sstream>
#include <vector>

#include "ado/ConnectionString.h"

namespace fa {

namespace {

// Matched without regard to case, while the result keeps the caller's spelling.
constexpr const char* kColumns[] = {"FID",       "FNumber",      "FName",        "FLevel",
                                    "FParentID", "FWhetherDepr", "FShortNumber", "FDetail"};

bool IsColumn(std::string_view word) {
  for (const char* column : kColumns) {
    if (EqualsIgnoreCase(word, column)) return true;
  }
  return false;
}

// One "column [ASC|DESC]" item, normalized, or nothing.
std::optional<std::string> SortItem(std::string_view item) {
  // Reading by words drops surplus white space: " fname   desc " becomes "fname desc".
  std::istringstream words{std::string(item)};
  std::vector<std::string> parts;
  for (std::string word; words >> word;) parts.push_back(word);
  // A piece with no words, such as a trailing comma leaves, is refused here.
  if (parts.empty() || parts.size() > 2 || !IsColumn(parts[0])) return std::nullopt;
  if (parts.size() == 1) return parts[0];
  if (!EqualsIgnoreCase(parts[1], "ASC") && !EqualsIgnoreCase(parts[1], "DESC")) {
    return std::nullopt;
  }
  return parts[0] + " " + parts[1];
}

}  // namespace

std::optional<std::string> SortClause(std::string_view sort) {
  // Blank text sorts by code instead of being refused.
  if (sort.find_first_not_of(" \t") == std::string_view::npos) return std::string("FNumber");
  std::string clause;
  while (true) {
    const std::size_t comma = sort.find(',');
    const auto item = SortItem(sort.substr(0, comma));
    if (!item) return std::nullopt;
    clause += clause.empty() ? *item : ", " + *item;
    if (comma == std::string_view::npos) return clause;
    sort.remove_prefix(comma + 1);
  }
}

}  // namespace fa
