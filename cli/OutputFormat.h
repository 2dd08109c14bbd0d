// How fastatus prints rows and records: aligned tables, indented trees and
// JSON.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ado/Recordset.h"
#include "interfaces/PropertyDictionary.h"
#include "server/JsonValues.h"
#include "usecases/ChangePreview.h"
#include "usecases/StatusImport.h"
#include "usecases/TreeCheck.h"

namespace fa::cli {

class OutputFormat {
 public:
  // The rest of the recordset as a table with a header, columns aligned by
  // their display width (CJK characters count two).
  static void WriteTable(Recordset& rows, std::ostream& out);
  // The rest of the recordset as a tree: each status on its own line,
  // indented by the depth of its code below the shallowest one listed.
  static void WriteTree(Recordset& rows, std::ostream& out);
  static void WriteRecord(const PropertyDictionary& record, std::ostream& out);
  // Findings of the tree check: {"findings": [{"FID", "FNumber", "rule",
  // "stored", "expected"}]}.
  static nlohmann::ordered_json FindingsToJson(const std::vector<TreeFinding>& findings);
  // The same as a table: FID, code, rule, stored and expected value.
  static void WriteFindings(const std::vector<TreeFinding>& findings, std::ostream& out);

  // A preview's changes as a table of each row's old and new code.
  static void WriteChanges(const std::vector<RowChange>& changes, std::ostream& out);

  // The same with one line for each changed column: FID, code, column,
  // before and after; for changes that leave the codes as they are.
  static void WriteColumnChanges(const std::vector<RowChange>& changes, std::ostream& out);
  // An import's outcome: {"dry_run": bool, "created": [codes], "skipped":
  // [codes], "renamed": [codes]}, each list in code order.
  static nlohmann::ordered_json ImportToJson(const ImportOutcome& outcome, bool dry_run);
  // The same as counts on one line; a dry run also lists each code with
  // what the import would do with it.
  static void WriteImport(const ImportOutcome& outcome, bool dry_run, std::ostream& out);

  // Rows of cells, the first the header, each column as wide as its widest
  // cell.
  static void WriteAligned(const std::vector<std::vector<std::string>>& cells, std::ostream& out);

  // Columns a terminal gives the text.
  static std::size_t DisplayWidth(const std::string& text);
};

}  // namespace fa::cli
