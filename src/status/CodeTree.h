// The rules of a code tree: a table whose rows carry a code (FNumber) made
// of segments separated by ".", where the parent of a row is the row whose
// code is its own without the last segment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/CDataSource.h"
#include "data/Dialect.h"

namespace fa {

class CodeTree {
 public:
  // Gives the row coded `old_number` in `table_name` the code `new_number`
  // and carries its whole subtree along: every descendant's code takes the
  // new code in place of the node's, levels shift by the node's change of
  // depth, the node takes its new parent, and then the whole table's parent
  // ids and leaf flags are derived afresh from the codes. A table named
  // T_FAALTERMODE (any case) also gives every rewritten row its new
  // parent's FMode (0 at the top, and for a parent whose FMode is null).
  //
  // REQUIRES: the codes differ and no row has `new_number` yet.
  // Runs in the caller's transaction; every refusal comes before the first
  // write, and a database error after it is the transaction's to undo.
  // Raises ComError kErrCodeChange with `source` and a description in the
  // data source's language when `new_number` has a parent code that no row
  // other than the node has, or when it lies beneath one of the node's own
  // descendants; ComError kErrInvalidProcedureCall when `table_name` is no
  // plain identifier; the database's errors unchanged. When no row has
  // `old_number` or lies beneath it, nothing is written.
  static void RenumberSubtree(const CDataSource& data_source, const std::string& table_name,
                              const std::string& old_number, const std::string& new_number,
                              const std::string& source);
  // The same, written with the statements of `dialect` in place of those of
  // the database's own product.
  static void RenumberSubtree(const CDataSource& data_source, const Dialect& dialect,
                              const std::string& table_name, const std::string& old_number,
                              const std::string& new_number, const std::string& source);

  // The part of `number` after its first `levels` segments: the text after
  // the `levels`-th "." from the left. The whole of `number` when it has
  // fewer dots than that or `levels` is 0 or less.
  static std::string StripLeadingLevels(std::string_view number, std::int32_t levels);

  // The code of the parent of `code`: the text before its last "."; empty
  // for a top-level code.
  static std::string ParentNumber(std::string_view code);

  // Whether `descendant` lies beneath `ancestor`: it starts with
  // `ancestor` followed by ".". Exact, case included.
  static bool IsBeneath(std::string_view descendant, std::string_view ancestor);

 private:
  // `dialect` null: the dialect of the database's product.
  static void Renumber(const CDataSource& data_source, const Dialect* dialect,
                       const std::string& table_name, const std::string& old_number,
                       const std::string& new_number, const std::string& source);
};

}  // namespace fa
