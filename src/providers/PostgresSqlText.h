// Reading PostgreSQL statement text: where its literals, quoted names and
// comments are, so that ADO's "?" parameter markers can be told apart from
// a "?" inside them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fa {

struct MarkedStatement {
  std::string text;         // the statement with its markers numbered $1, $2, ...
  std::size_t markers = 0;  // how many markers it has
};

// `sql` with each "?" outside string literals ('...', E'...', $tag$...$tag$),
// quoted identifiers and comments (-- and nested /* */) replaced by $1, $2,
// ... in order. `backslash_escapes` says whether plain '...' literals take
// backslash escapes (standard_conforming_strings off); E'...' always does.
MarkedStatement NumberMarkers(std::string_view sql, bool backslash_escapes);

// The first word of `sql` after blanks and comments, in upper case; empty
// when the text starts with anything else.
std::string FirstKeyword(std::string_view sql);

}  // namespace fa
