// What every side of the status benchmarks shares: the rows of the tree,
// the operations measured, the way a row and a log entry are shown for the
// effect check, and what the component is required to do per call (rights,
// log texts) that the same-work floor does too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "StatusRow.h"
#include "TreeCodes.h"

namespace fa::bench {

using testkit::Depth;
using testkit::IsBeneath;
using testkit::LastSegmentOf;
using testkit::ParentNumberOf;

// ---------------------------------------------------------------------------
// Rows and operations

// A row of the benchmarks' tree, and how much of the tree lies beneath it.
struct TreeRow : testkit::StatusRow {
  std::int32_t subtree_rows = 0;  // the row and every row beneath it
  std::int32_t children = 0;
};

// A status that a benchmark adds and removes again.
struct NewStatus {
  std::string number;
  std::string name;
  std::int32_t depreciates = 0;
};

// The operations measured, each with the same effect on t_FAStatus on every
// side. Reads consume every value they fetch.
class StatusOperations {
 public:
  virtual ~StatusOperations() = default;
  virtual void ReadById(std::int32_t id) = 0;
  virtual void ReadByNumber(const std::string& number) = 0;
  // Every status in code order; returns how many were read.
  virtual std::int64_t ReadAll() = 0;
  // Adds a leaf under the existing code its number names and flags that
  // parent as having children; returns the new id.
  virtual std::int32_t CreateLeaf(const NewStatus& status) = 0;
  // Removes a leaf; its parent becomes a leaf when nothing else is beneath.
  virtual void DeleteLeaf(std::int32_t id) = 0;
  virtual void Rename(const TreeRow& row, const std::string& name) = 0;
  // Gives `node`, now coded `from`, the code `to`, carrying its subtree
  // along and repairing parent ids and leaf flags.
  virtual void Move(const TreeRow& node, const std::string& from, const std::string& to) = 0;
  // How many exchanges with the database server this side has made so far;
  // nothing where the engine runs in the process (SQLite).
  [[nodiscard]] virtual std::optional<std::uint64_t> RoundTrips() const { return std::nullopt; }
};

// A floor that also leaves the operation-log entries the component writes,
// so the effect check compares those too.
class LoggingOperations : public StatusOperations {
 public:
  // The log entries with an id above `after_id`, one line each, in the
  // order written, without id and time (which differ between runs).
  virtual std::string LogSince(std::int64_t after_id) = 0;
  // The highest id in the log; 0 when it is empty.
  virtual std::int64_t LastLogId() = 0;
  virtual std::int64_t LogCount() = 0;
  // Empties the log and the status history, untimed, so that every run
  // writes into a log and a history of the same size, whatever ran before.
  virtual void ClearLog() = 0;
};

// One row as a floor reads it: every column, texts left in the client's
// buffers.
struct RowView {
  std::int32_t id = 0;
  std::string_view number;
  std::string_view name;
  std::int32_t level = 0;
  std::int32_t parent_id = 0;
  std::int32_t detail = 0;
  std::int32_t depreciates = 0;
  std::string_view short_number;
};

// The row as one line of a snapshot: every column but FID.
std::string SnapshotLine(const RowView& row);

inline constexpr const char* kSelectColumns =
    "SELECT FID, FNumber, FName, FLevel, FParentID, FDetail, FWhetherDepr, FShortNumber "
    "FROM t_FAStatus ";

// The columns of a log entry that two runs of the same call agree on.
inline constexpr const char* kSelectLogColumns =
    "SELECT FUserID, FLogCode, FKind, FDescription, FMachineName, FIP, FDescriptor "
    "FROM t_OperationLog ";

// ---------------------------------------------------------------------------
// What the component must do per call, as the same-work floor does it

// The access check's row of t_AccessRight: usage statuses of fixed assets.
inline constexpr std::int32_t kRightsSubsystem = 30;
inline constexpr std::int32_t kRightsObjectType = 1;
inline constexpr std::int32_t kReadRight = 0x200000;
inline constexpr std::int32_t kCreateRight = 0x20000;
inline constexpr std::int32_t kModifyRight = 0x400000;
inline constexpr std::int32_t kDeleteRight = 0x10000;

// The operation-log entry of a change: its code, kind, and the text before
// "code-name" (the bench's callers speak Chinese, so the texts are the
// untranslated ones).
inline constexpr const char* kLogCode = "C00203";
inline constexpr std::int32_t kLogKind = 5;
inline constexpr const char* kCreatedText = "新建使用状态:";
inline constexpr const char* kModifiedText = "修改使用状态:";
inline constexpr const char* kDeletedText = "删除了使用状态:";

// The widths in characters of the text columns the caller writes.
inline constexpr std::size_t kNumberWidth = 80;
inline constexpr std::size_t kNameWidth = 80;
inline constexpr std::size_t kShortNumberWidth = 40;

// Characters, not bytes, of a UTF-8 text.
std::size_t CharacterCount(std::string_view text);

// Who calls, as the log records it: the user, the machine and address the
// descriptor names (none in the bench's), and the descriptor without its
// secrets.
struct Caller {
  std::int32_t user_id = 1;
  std::string machine_name;
  std::string ip_address;
  std::string logged_descriptor;
};

}  // namespace fa::bench
