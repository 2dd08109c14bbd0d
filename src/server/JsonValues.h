// The component's values and facts as JSON, the same for the command line and the
// network service: rows and records keyed by column name, changes before
// and after. A column of the status table is keyed as the table spells it
// (FID, FNumber, ...) whatever letter case the engine reports.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ado/Recordset.h"
#include "data/CDataSource.h"
#include "interfaces/PropertyDictionary.h"
#include "usecases/ChangePreview.h"
#include "usecases/StatusHistory.h"
#include "values/Variant.h"

namespace fa {

class JsonValues {
 public:
  // A value as JSON: numbers as numbers, booleans, null, everything else as
  // its text.
  static nlohmann::ordered_json ToJson(const Variant& value);
  // The key of a column: the table's spelling of its name, or the name as
  // the database reports it when the table has no such column.
  static std::string KeyOf(std::string_view column);
  // The rest of the recordset as an array of objects keyed by KeyOf the
  // column names.
  static nlohmann::ordered_json RowsToJson(Recordset& rows);
  static nlohmann::ordered_json RecordToJson(const PropertyDictionary& record);
  // A preview's changes: {"changes": [{"FID", "before": {...}, "after":
  // {...}}]}, the changed columns only.
  static nlohmann::ordered_json ChangesToJson(const std::vector<RowChange>& changes);
  // One history entry: {"change", "at", "user", "action", "FID", "FNumber",
  // "machine", "ip", "before": {...}, "after": {...}}, the covered columns
  // keyed by name; change, user, machine and ip null when not known.
  static nlohmann::ordered_json HistoryEntryToJson(const HistoryEntry& entry);
  // {"entries": [...]}, each as HistoryEntryToJson writes it.
  static nlohmann::ordered_json HistoryToJson(const std::vector<HistoryEntry>& entries);
  // What the database product can do, as the data source reports it:
  // {"DBMSName", "DBMSVersion", "MultipleResults", ...}.
  static nlohmann::ordered_json DataSourceFacts(const CDataSource& source);
};

}  // namespace fa
