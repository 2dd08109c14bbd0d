// Reads an exchange file of usage statuses (see StatusFile.h) row by row,
// with the line each row starts on, and checks each row's own values
// before anything is written from it.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>

#include "usecases/StatusFile.h"
#include "values/Variant.h"

namespace fa {

// One status as the file gives it, its own values checked: a code that is
// there, UTF-8 texts that fit their columns, a flag that converts.
struct FileStatus {
  std::size_t line = 0;  // the line of the file on which the row starts, from 1
  std::string number;
  Variant name;         // text, or null
  Variant depreciates;  // a 32-bit integer, or null
};

class StatusFileReader {
 public:
  using RowSink = std::function<void(FileStatus&&)>;

  // Reads `in` to its end, holding no more of it than one row and a read
  // buffer, and hands each row to `take` in file order. CSV: the header row
  // must name FNumber, FName and FWhetherDepr (any case, any order; other
  // columns are ignored) and every row must have as many fields; an empty
  // unquoted field is null, and a cell holding a spreadsheet text formula
  // ="..." stands for its text. JSON: an array of objects whose keys
  // FNumber, FName and FWhetherDepr (any case) are read and the others
  // ignored; a key that is absent is null. Lines end with LF or CRLF; a
  // line break inside a quoted CSV field does not start a row.
  // Raises ComError kErrInvalidProcedureCall, from "StatusImport", whose
  // description is "<label>:<line>: <reason>", for a file that is not of the
  // form, and for a row without a code, with a code, name or last code
  // segment longer than its column (80, 80, 40 characters), with a text
  // that is not UTF-8, or with an FWhetherDepr that does not convert to a
  // whole number; kErrFail "<label>: <reason>" when reading fails. Raises
  // what `take` raises. Nothing is handed over after the first error.
  static void Read(std::istream& in, const std::string& label, StatusFileFormat format,
                   const RowSink& take);

  // The same for the file at `path`, named so in errors. Raises kErrFail
  // when it cannot be opened.
  static void Read(const std::string& path, StatusFileFormat format, const RowSink& take);
};

}  // namespace fa
