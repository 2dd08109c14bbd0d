// An in-memory model of the usage-status tree and of the writer's rules: for
// each create, update and delete it predicts either the rows that the call
// leaves or the exact error that refuses it, in the CHS language. It knows
// the rules only, not the statements, so a driver can hold the writer on a
// real database against it call by call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "StatusRow.h"

namespace fa::test {

using testkit::StatusRow;

// What the model holds of a text that the database holds as null.
inline constexpr const char* kNullText = "<null>";

// Rows by code, the order in which the rows are compared and reported.
using ModelRows = std::map<std::string, StatusRow>;

// What refuses a call: the error's number, source and description.
struct Refusal {
  std::int32_t number = 0;
  std::string source;
  std::string description;

  bool operator==(const Refusal&) const = default;
};

// The outcome of one call: no value when the call goes through.
using Outcome = std::optional<Refusal>;

// The two card tables that can refer to a status, in the order the writer
// searches them.
enum class CardTable { kCard, kBalCard };

class StatusModel {
 public:
  // Predicts Create(code, name, depr). When it goes through, the new row
  // takes `assigned_id`, the FID the writer returned: the model decides
  // where a row goes and what it holds, the database which id it gets.
  Outcome Create(const std::string& code, const std::string& name, std::int32_t whether_depr,
                 std::int32_t assigned_id);
  // Predicts Update(id, prop) for a dictionary holding "FNumber" = `code`
  // (no "FNumber" at all when `code` has no value), "FName",
  // "FWhetherDepr" and, when it has a value, "FShortNumber". The tree
  // fields (level, parent, leaf flag, short code) are the writer's own: a
  // caller's values for them are ignored, and a moved status takes the last
  // segment of its new code as its short code.
  Outcome Update(std::int32_t id, const std::optional<std::string>& code, const std::string& name,
                 std::int32_t whether_depr,
                 const std::optional<std::string>& short_number = std::nullopt);
  // Predicts Delete(id).
  Outcome Delete(std::int32_t id);

  // The setting FA/ChangeBaseDataNumber, which the schema sets to allow.
  void SetCodeChangeAllowed(bool allowed) { code_change_allowed_ = allowed; }
  [[nodiscard]] bool CodeChangeAllowed() const { return code_change_allowed_; }
  // A card in `table` refers to the status `id` from now on.
  void AddCard(CardTable table, std::int32_t id);
  // Every card is gone.
  void ClearCards();

  [[nodiscard]] const ModelRows& Rows() const { return rows_; }
  // The row with FID `id`, or null.
  [[nodiscard]] const StatusRow* FindById(std::int32_t id) const;
  // The log line that the last call that went through left.
  [[nodiscard]] const std::string& LastLogText() const { return last_log_; }

 private:
  [[nodiscard]] const StatusRow* FindByNumber(const std::string& code) const;
  // The refusal of a status that a card refers to, if one does.
  [[nodiscard]] Outcome InUse(std::int32_t id, const std::string& source) const;
  // The refusal of a change of code from `old_number`, if there is one.
  [[nodiscard]] Outcome RefuseCodeChange(const std::string& old_number,
                                         const std::string& new_number) const;
  // Carries the status and its subtree to `new_number`, then derives parent
  // ids and leaf flags afresh from the codes.
  void MoveSubtree(const std::string& old_number, const std::string& new_number);
  // The value checks of the command builder, in description order.
  [[nodiscard]] static Outcome ValueChecks(const std::string& code, const std::string& name,
                                           const std::string* short_number);
  // Leaf flags from the parent ids, table-wide, as the repair after a code
  // change leaves them.
  void RepairLeafFlags();

  ModelRows rows_;
  std::set<std::int32_t> card_ids_;
  std::set<std::int32_t> bal_card_ids_;
  bool code_change_allowed_ = true;
  std::string last_log_;
};

}  // namespace fa::test
