/*
 * Turns rows, records, change previews and history entries into JSON for the service's answers.
 * KeyOf settles how a column is spelt and ToJson how its value is typed, and the row, record and
 * change builders go through both, so a column looks the same in each. Objects are ordered: their
 * keys appear in the order in which they are added.
 */
#include "server/JsonValues.h"

#include "values/Text.h"

namespace fa {

// Matches in any letter case and returns the fixed spelling: "fid" becomes "FID". A column that is
// not known keeps the name it came with.
std::string JsonValues::KeyOf(std::string_view column) {
  if (EqualsIgnoreCase(column, "FID")) return "FID";
  for (const char* spelt : ChangePreview::kColumns) {
    if (EqualsIgnoreCase(column, spelt)) return spelt;
  }
  return std::string(column);
}

// Empty and null both become JSON null. Integers of every listed width go through 64 bits, and
// currency becomes a number like the floating types. Types not listed, dates and decimals among
// them, become text.
nlohmann::ordered_json JsonValues::ToJson(const Variant& value) {
  switch (value.Type()) {
    case VT_EMPTY:
    case VT_NULL:
      return nullptr;
    case VT_I2:
    case VT_I4:
    case VT_UI1:
    case VT_I8:
      return value.ToInt64();
    case VT_R4:
    case VT_R8:
    case VT_CY:
      return value.ToDouble();
    case VT_BOOL:
      return value.ToBool();
    default:
      return value.ToText();
  }
}

// Reads from the current row to the end and leaves the recordset there, so a second call without
// moving back gives an empty array.
nlohmann::ordered_json JsonValues::RowsToJson(Recordset& rows) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  const Fields fields = rows.GetFields();
  std::vector<std::string> keys;
  // The keys are worked out once, before the loop, and matched to values by position.
  for (std::size_t i = 0; i < fields.Count(); ++i) keys.push_back(KeyOf(fields.Item(i).Name()));
  for (; !rows.Eof(); rows.MoveNext()) {
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    const std::span<const Variant> values = rows.CurrentRow();
    // If two columns come to the same key, the later value replaces the earlier one in its place.
    for (std::size_t i = 0; i < values.size(); ++i) row[keys[i]] = ToJson(values[i]);
    list.push_back(std::move(row));
  }
  return list;
}

nlohmann::ordered_json JsonValues::RecordToJson(const PropertyDictionary& record) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const auto& [key, value] : record.Entries()) object[KeyOf(key)] = ToJson(value);
  return object;
}

namespace {

// No columns give an empty object, not null.
nlohmann::ordered_json ColumnsToJson(const std::vector<std::pair<std::string, Variant>>& values) {
  auto json = nlohmann::ordered_json::object();
  for (const auto& [column, value] : values)
    json[JsonValues::KeyOf(column)] = JsonValues::ToJson(value);
  return json;
}

// Null stands for an absent value alone: a zero or an empty text that is present is kept.
// TextOrNull differs in that it turns empty text into null.
template <typename T>
nlohmann::ordered_json OrNull(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json TextOrNull(const std::string& text) {
  return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

}  // namespace

nlohmann::ordered_json JsonValues::ChangesToJson(const std::vector<RowChange>& changes) {
  const auto object = ColumnsToJson;
  auto list = nlohmann::ordered_json::array();
  for (const RowChange& change : changes) {
    // A braced list whose items are all pairs starting with a string is read by the JSON library
    // as an object, so each change becomes one object with three keys.
    list.push_back(
        {{"FID", change.id}, {"before", object(change.before)}, {"after", object(change.after)}});
  }
  return {{"changes", list}};
}

// The status's id and number use the column names "FID" and "FNumber", so a client finds them
// under the same keys as in a row.
nlohmann::ordered_json JsonValues::HistoryEntryToJson(const HistoryEntry& entry) {
  return {{"change", OrNull(entry.change)},
          {"at", entry.at},
          {"user", OrNull(entry.user)},
          {"action", entry.action},
          {"FID", entry.status_id},
          {"FNumber", entry.number},
          {"machine", TextOrNull(entry.machine_name)},
          {"ip", TextOrNull(entry.ip_address)},
          {"before", ColumnsToJson(entry.before)},
          {"after", ColumnsToJson(entry.after)}};
}

// Keeps the order of `entries`; with none, the result is an object holding an empty array.
nlohmann::ordered_json JsonValues::HistoryToJson(const std::vector<HistoryEntry>& entries) {
  auto list = nlohmann::ordered_json::array();
  for (const HistoryEntry& entry : entries) list.push_back(HistoryEntryToJson(entry));
  return {{"entries", list}};
}

// Each key repeats the name of the accessor that supplies its value.
nlohmann::ordered_json JsonValues::DataSourceFacts(const CDataSource& source) {
  return {
      {"DBMSName", source.DBMSName()},
      {"DBMSVersion", source.DBMSVersion()},
      {"MultipleResults", source.MultipleResults()},
      {"LikeEscapeClause", source.LikeEscapeClause()},
      {"IEF", source.IEF()},
      {"NumericFunctions", source.NumericFunctions()},
      {"StringFunctions", source.StringFunctions()},
      {"SystemFunctions", source.SystemFunctions()},
      {"DateTimeFunctions", source.DateTimeFunctions()},
      {"IsOracle", source.IsOracle()},
  };
}

}  // namespace fa
