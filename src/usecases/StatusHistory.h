// The history of the status table, for the people who audit it: who
// changed which status, when and from where, each changed column before and
// after; and the table as it stood at any moment since the history began.
// The table's triggers write the history in each change's own transaction;
// nothing here edits it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ado/Recordset.h"
#include "values/UtcTimestamp.h"
#include "values/Variant.h"

namespace fa {

// The change of one row in one call.
struct HistoryEntry {
  std::int64_t id = 0;  // the entry's own number: later entries have higher ones
  // Shared by the entries of one call; none for a change made outside the
  // component.
  std::optional<std::int64_t> change;
  std::string at;  // ISO 8601 in UTC, to the millisecond
  std::optional<std::int32_t> user;
  std::string action;  // create, update, delete, repair
  std::int32_t status_id = 0;
  std::string number;        // the code after the change; before it, for a delete
  std::string machine_name;  // empty when not known
  std::string ip_address;    // empty when not known
  // The columns the entry covers, by name, in the table's order: every one
  // for a create (after only) or a delete (before only).
  std::vector<std::pair<std::string, Variant>> before;
  std::vector<std::pair<std::string, Variant>> after;
};

// Which entries to read; every condition given must hold.
struct HistoryFilter {
  std::optional<std::int32_t> status_id;
  // The status that has this code now; when none has, the entries whose
  // code before or after the change was this code.
  std::optional<std::string> number;
  std::optional<UtcTimestamp> since;  // at or after
  std::optional<UtcTimestamp> until;  // at or before
  std::optional<std::int32_t> user;
  // Only entries older than this one: where the previous page ended.
  std::optional<std::int64_t> before_entry;
  std::optional<std::int64_t> limit;  // at most this many
};

class StatusHistory {
 public:
  // The columns the history keeps, in the table's order.
  static constexpr const char* kColumns[] = {"FNumber", "FName",        "FLevel",      "FParentID",
                                             "FDetail", "FWhetherDepr", "FShortNumber"};

  // The entries `filter` selects, newest first. Needs the right to read.
  // Raises what the database raises.
  static std::vector<HistoryEntry> Read(const std::string& dsn, const HistoryFilter& filter);

  // Every status (the row with FID 0 aside) as it stood at `moment`, with
  // the columns FID, FNumber, FName, FLevel, FParentID, FDetail,
  // FWhetherDepr and FShortNumber, in code order: today's rows with every
  // entry after `moment` undone, read in one statement so that no change
  // falls between the two. Needs the right to read. Refuses (error 5) a
  // moment before the history's first entry, naming that entry's time, and
  // any moment while the history holds no entry.
  static std::shared_ptr<Recordset> AsOf(const std::string& dsn, UtcTimestamp moment);
};

}  // namespace fa
