#include "usecases/StatusHistory.h"

#include <algorithm>
#include <deque>
#include <map>

#include "ado/AdoConstants.h"
#include "ado/BoundCommand.h"
#include "ado/BufferedCursor.h"
#include "data/Dialect.h"
#include "services/PublicMethod.h"

namespace fa {

namespace {

constexpr PublicMethod kRead{"OrvFa.StatusHistory.Read", kRightRead, MethodKind::kReading};
constexpr PublicMethod kAsOf{"OrvFa.StatusHistory.AsOf", kRightRead, MethodKind::kReading};

// An entry's FChanged holds bit i for kColumns[i].
constexpr const auto& kColumns = StatusHistory::kColumns;
constexpr std::size_t kColumnCount = std::size(kColumns);

std::string EntryQuery() {
  std::string query =
      "SELECT FID, FChangeID, FStatusID, FAction, FUserID, FTime, FMachineName, FIP, FChanged, "
      "FNumber";
  for (const char* column : kColumns) {
    query += std::string(", ") + column + "Before, " + column + "After";
  }
  // The condition that always holds lets ReadEntries append each filter as " AND ..." without
  // knowing whether it is the first.
  return query + " FROM t_FAStatusHistory WHERE 1 = 1";
}

// Where the entry query's fields stand.
enum EntryField : std::size_t {
  // The order must match the select list of EntryQuery: ten fixed fields, 0 to 9, then the column
  // values from 10 on.
  kId,
  kChange,
  kStatus,
  kAction,
  kUser,
  kTime,
  kMachine,
  kIp,
  kChanged,
  kNumber,
  kFirstValue,  // then Before and After of each column in turn
};

HistoryEntry EntryOf(std::span<const Variant> row) {
  HistoryEntry entry;
  entry.id = row[kId].ToInt64();
  if (!row[kChange].IsEmptyOrNull()) entry.change = row[kChange].ToInt64();
  const std::optional<UtcTimestamp> at = UtcTimestamp::Parse(row[kTime].ToTextOrEmpty());
  entry.at = at ? at->IsoText() : row[kTime].ToTextOrEmpty();
  if (!row[kUser].IsEmptyOrNull()) entry.user = row[kUser].ToInt32();
  entry.action = row[kAction].ToTextOrEmpty();
  entry.status_id = row[kStatus].ToInt32();
  entry.number = row[kNumber].ToTextOrEmpty();
  entry.machine_name = row[kMachine].ToTextOrEmpty();
  entry.ip_address = row[kIp].ToTextOrEmpty();
  const std::int32_t changed = row[kChanged].ToInt32();
  for (std::size_t i = 0; i < kColumnCount; ++i) {
    if ((changed & (1 << i)) == 0) continue;
    if (entry.action != "create") entry.before.emplace_back(kColumns[i], row[kFirstValue + 2 * i]);
    if (entry.action != "delete")
      entry.after.emplace_back(kColumns[i], row[kFirstValue + 2 * i + 1]);
  }
  return entry;
}

// The FID of the status coded `number` now, if there is one.
std::optional<std::int32_t> StatusWithNumber(const MethodCall& call, const std::string& number) {
  const auto rows =
      BoundCommand(call.DataSource().Connection(), "SELECT FID FROM t_FAStatus WHERE FNumber = ?")
          .Bind(number)
          .Query();
  if (rows->Eof()) return std::nullopt;
  return rows->GetFields().Item(std::size_t{0}).Value().ToInt32();
}

std::vector<HistoryEntry> ReadEntries(const MethodCall& call, const HistoryFilter& filter) {
  const auto connection = call.DataSource().Connection();
  BoundCommand command(connection, std::string());
  std::string query = EntryQuery();
  // Each condition is appended together with its Bind, because values meet the question marks by
  // position.
  if (filter.number) {
    // A code in use now is followed by FID, so entries made while that status had another code are
    // found too.
    if (const std::optional<std::int32_t> holder = StatusWithNumber(call, *filter.number)) {
      query += " AND FStatusID = ?";
      command.Bind(*holder);
    } else {
      // With no present holder the entries are matched by the code itself; FNumberBefore adds
      // those that changed it to another code.
      query += " AND (FNumber = ? OR FNumberBefore = ?)";
      command.Bind(*filter.number).Bind(*filter.number);
    }
  }
  if (filter.status_id) {
    query += " AND FStatusID = ?";
    command.Bind(*filter.status_id);
  }
  if (filter.since) {
    query += " AND FTime >= ?";
    command.Bind(filter.since->StoredText());
  }
  if (filter.until) {
    query += " AND FTime <= ?";
    command.Bind(filter.until->StoredText());
  }
  if (filter.user) {
    query += " AND FUserID = ?";
    command.Bind(*filter.user);
  }
  if (filter.before_entry) {
    // Strictly less, so a page does not repeat the last entry of the one before: after a page
    // ending at entry 7, the next begins below 7.
    query += " AND FID < ?";
    command.Bind(Variant(*filter.before_entry));
  }
  query += " ORDER BY FID DESC";
  // The limit goes on the finished query, with its ORDER BY, so that it keeps the newest matches.
  if (filter.limit) query = CDataSource::DialectOf(*connection).FirstRows(query, *filter.limit);
  command.Get().SetCommandText(query);
  const auto rows = command.Query();
  std::vector<HistoryEntry> entries;
  for (; !rows->Eof(); rows->MoveNext()) entries.push_back(EntryOf(rows->CurrentRow()));
  rows->Close();
  return entries;
}

// Today's rows and the entries after a moment, newest first, in one
// statement: kind 0 is a row, kind 1 an entry with its values before the
// change. The null action of a row is typed, for the engines that type the
// union by its first part.
std::string RowsAndLaterEntriesQuery() {
  // 127 sets bits 0 to 6, one for each of the seven columns. It fills the place of FChanged, which
  // TableAsOf does not read for rows of kind 0.
  std::string rows =
      "SELECT 0 AS FKind, FID AS FEntry, FID AS FStatusID, "
      "CAST(NULL AS VARCHAR(10)) AS FAction, 127 AS FChanged";
  std::string entries = "SELECT 1, FID, FStatusID, FAction, FChanged";
  for (const char* column : kColumns) {
    rows += std::string(", ") + column;
    entries += std::string(", ") + column + "Before";
  }
  // TableAsOf works on rows as they arrive and needs this order: today's rows before any entry,
  // then the entries from the highest FID down.
  return rows + " FROM t_FAStatus UNION ALL " + entries +
         " FROM t_FAStatusHistory WHERE FTime > ? ORDER BY 1, 2 DESC";
}

enum AsOfField : std::size_t { kKind, kEntry, kAsOfStatus, kAsOfAction, kAsOfChanged, kValues };

// The time of the history's first entry, if it holds one.
std::optional<UtcTimestamp> Earliest(const MethodCall& call) {
  const auto rows =
      BoundCommand(call.DataSource().Connection(), "SELECT MIN(FTime) FROM t_FAStatusHistory")
          .Query();
  // MIN over an empty table still gives one row, holding null, so the field can be read without
  // testing Eof.
  const Variant first = rows->GetFields().Item(std::size_t{0}).Value();
  return first.IsEmptyOrNull() ? std::nullopt : UtcTimestamp::Parse(first.ToText());
}

void RefuseBeforeHistory(const MethodCall& call, UtcTimestamp moment) {
  const std::optional<UtcTimestamp> earliest = Earliest(call);
  if (!earliest) {
    call.Refuse(call.Text("使用状态历史中还没有记录，无法显示过去的使用状态树"),
                ErrorKind::kInvalidInput);
  }
  // The exact time of the first entry is accepted: only entries later than the moment are undone,
  // so that one stays in effect.
  if (moment < *earliest) {
    call.Refuse(
        call.Text("使用状态历史从此时开始，不能显示更早的使用状态树：") + earliest->IsoText(),
        ErrorKind::kInvalidInput);
  }
}

// The row of `status_id` with one value per column of kColumns, FID first.
using StoredRow = std::vector<Variant>;

void Undo(std::map<std::int32_t, StoredRow>& rows, std::span<const Variant> entry) {
  const std::int32_t status_id = entry[kAsOfStatus].ToInt32();
  const std::string action = entry[kAsOfAction].ToTextOrEmpty();
  if (action == "create") {
    rows.erase(status_id);
    return;
  }
  if (action == "delete") {
    StoredRow& row = rows[status_id];
    row.assign(entry.begin() + kValues, entry.end());
    row.insert(row.begin(), Variant(status_id));
    return;
  }
  // An update of a row that today's table does not hold would be an entry
  // of a change made outside the component that the history could not
  // follow: there is nothing to put back.
  const auto row = rows.find(status_id);
  if (row == rows.end()) return;
  const std::int32_t changed = entry[kAsOfChanged].ToInt32();
  for (std::size_t i = 0; i < kColumnCount; ++i) {
    if ((changed & (1 << i)) != 0) row->second[i + 1] = entry[kValues + i];
  }
}

std::shared_ptr<Recordset> TableAsOf(const MethodCall& call, UtcTimestamp moment) {
  RefuseBeforeHistory(call, moment);
  const auto connection = call.DataSource().Connection();
  const auto read =
      BoundCommand(connection, RowsAndLaterEntriesQuery()).Bind(moment.StoredText()).Query();
  std::vector<ColumnInfo> columns{{"FID", VT_I4}};
  for (std::size_t i = 0; i < kColumnCount; ++i) {
    columns.push_back({kColumns[i], read->Columns()[kValues + i].type});
  }
  std::map<std::int32_t, StoredRow> rows;
  for (; !read->Eof(); read->MoveNext()) {
    const std::span<const Variant> row = read->CurrentRow();
    if (row[kKind].ToInt32() == 1) {
      Undo(rows, row);
      continue;
    }
    StoredRow& stored = rows[row[kAsOfStatus].ToInt32()];
    stored.assign(row.begin() + kValues, row.end());
    stored.insert(stored.begin(), Variant(row[kAsOfStatus].ToInt32()));
  }
  read->Close();
  rows.erase(0);
  std::deque<StoredRow> ordered;
  for (auto& [id, row] : rows) ordered.push_back(std::move(row));
  std::stable_sort(ordered.begin(), ordered.end(), [](const StoredRow& a, const StoredRow& b) {
    return a[1].ToTextOrEmpty() < b[1].ToTextOrEmpty();
  });
  return Recordset::FromCursor(connection, BufferedCursor::Of(columns, std::move(ordered)),
                               ado::adUseClient);
}

}  // namespace

std::vector<HistoryEntry> StatusHistory::Read(const std::string& dsn, const HistoryFilter& filter) {
  return RunPublicMethod(kRead, dsn,
                         [&](const MethodCall& call) { return ReadEntries(call, filter); });
}

std::shared_ptr<Recordset> StatusHistory::AsOf(const std::string& dsn, UtcTimestamp moment) {
  return RunPublicMethod(kAsOf, dsn,
                         [&](const MethodCall& call) { return TableAsOf(call, moment); });
}

}  // namespace fa
