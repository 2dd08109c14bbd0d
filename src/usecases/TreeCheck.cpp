/*
 * Checks stored rows against what their codes imply, in two passes: the first indexes the rows by
 * code and by id, the second examines each row against that index. Run copies the rows into plain
 * structs and closes the recordset before examining them, so Examine touches no database and also
 * serves rows that exist only in memory. The index points into the caller's vector, which must
 * therefore stay unchanged during the examination.
 */
#include "usecases/TreeCheck.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "status/CodeFormat.h"
#include "status/CodeTree.h"
#include "status/StatusUpdate.h"
#include "usecases/WholeTree.h"

namespace fa {

namespace {

// Everything the rules look rows up by.
struct TreeIndex {
  std::map<std::string, std::vector<const TreeRow*>> by_number;
  std::unordered_map<std::int32_t, const TreeRow*> by_id;
  std::set<std::string> parent_numbers;  // codes that some code lies directly beneath

  explicit TreeIndex(const std::vector<TreeRow>& rows) {
    for (const TreeRow& row : rows) {
      by_number[row.number].push_back(&row);
      by_id.emplace(row.id, &row);
      if (const std::string parent = CodeTree::ParentNumber(row.number); !parent.empty()) {
        parent_numbers.insert(parent);
      }
    }
    // The lowest FID stands for a code held twice.
    for (auto& [number, holders] : by_number) {
      std::sort(holders.begin(), holders.end(),
                [](const TreeRow* a, const TreeRow* b) { return a->id < b->id; });
    }
  }

  // Null when no row has the code. The list behind a found code has at least one row, because a
  // code enters the map only together with a row.
  [[nodiscard]] const TreeRow* Holder(const std::string& number) const {
    const auto it = by_number.find(number);
    return it == by_number.end() ? nullptr : it->second.front();
  }
};

Variant TextOrNull(const std::optional<std::string>& text) {
  return text ? Variant(*text) : Variant::MakeNull();
}

// Whether following parent ids from `row` comes back to it.
bool OnCycle(const TreeRow& row, const TreeIndex& index) {
  // Stops the walk when it enters a cycle that does not include `row`. With parents 1 -> 2 -> 3 ->
  // 2, a walk from 1 passes 2 and 3, meets 2 again and answers false, while walks from 2 and 3
  // answer true.
  std::set<std::int32_t> seen;
  const TreeRow* at = &row;
  while (at->parent_id != 0) {
    const auto next = index.by_id.find(at->parent_id);
    if (next == index.by_id.end()) return false;
    at = next->second;
    // Compares addresses, so `row` must be an element of the indexed vector, not a copy.
    if (at == &row) return true;
    if (!seen.insert(at->id).second) return false;  // a cycle further up, not through `row`
  }
  return false;
}

void ExamineRow(const TreeRow& row, const TreeIndex& index, std::vector<TreeFinding>& findings) {
  const auto find = [&](const char* rule, Variant stored, Variant expected) {
    findings.push_back({row.id, row.number, rule, std::move(stored), std::move(expected)});
  };
  const std::string parent_number = CodeTree::ParentNumber(row.number);
  const TreeRow* parent = parent_number.empty() ? nullptr : index.Holder(parent_number);
  // Without a parent row there is nothing to derive the parent id or level from, so those two
  // rules are skipped and the others still apply.
  if (!parent_number.empty() && parent == nullptr) {
    find("parent-missing", Variant(parent_number), Variant::MakeNull());
  } else {
    const std::int32_t expected_parent = parent == nullptr ? 0 : parent->id;
    if (row.parent_id != expected_parent) {
      find("parent-id", Variant(row.parent_id), Variant(expected_parent));
    }
    // Uses the parent's stored level, right or wrong. Stored levels 1, 5, 3 down one branch give
    // two findings: 2 expected for the middle row and 6 for the last.
    const std::int32_t expected_level = parent == nullptr ? 1 : parent->level + 1;
    if (row.level != expected_level) find("level", Variant(row.level), Variant(expected_level));
  }
  const std::int32_t expected_detail = index.parent_numbers.count(row.number) ? 0 : 1;
  if (row.detail != expected_detail) {
    find("leaf", Variant(row.detail), Variant(expected_detail));
  }
  const std::string expected_short = StatusUpdate::GetShortNumber(row.number);
  // A null short code differs from every text, the empty one included.
  if (row.short_number != expected_short) {
    find("short-code", TextOrNull(row.short_number), Variant(expected_short));
  }
  // Each holder gets its own finding: three rows with one code give three findings, each storing
  // 3.
  if (const auto holders = index.by_number.at(row.number).size(); holders > 1) {
    find("duplicate", Variant(static_cast<std::int32_t>(holders)), Variant(std::int32_t{1}));
  }
  if (OnCycle(row, index)) find("cycle", Variant(row.parent_id), Variant::MakeNull());
  if (!CodeFormat::IsWellFormed(row.number)) {
    find("malformed-code", Variant(CodeFormat::Printable(row.number)), Variant::MakeNull());
  }
}

// The rule's position in kRules, which makes the order of that array the last sort key of the
// findings.
std::size_t RuleOrder(std::string_view rule) {
  return static_cast<std::size_t>(
      std::find(std::begin(TreeCheck::kRules), std::end(TreeCheck::kRules), rule) -
      std::begin(TreeCheck::kRules));
}

std::int32_t IntegerOf(const Variant& value) { return value.IsEmptyOrNull() ? 0 : value.ToInt32(); }

}  // namespace

std::vector<TreeFinding> TreeCheck::Examine(const std::vector<TreeRow>& rows) {
  const TreeIndex index(rows);
  std::vector<TreeFinding> findings;
  for (const TreeRow& row : rows) ExamineRow(row, index, findings);
  std::stable_sort(findings.begin(), findings.end(),
                   [](const TreeFinding& a, const TreeFinding& b) {
                     if (a.number != b.number) return a.number < b.number;
                     if (a.id != b.id) return a.id < b.id;
                     return RuleOrder(a.rule) < RuleOrder(b.rule);
                   });
  return findings;
}

std::vector<TreeRow> TreeCheck::ReadRows(Recordset& rows) {
  std::vector<TreeRow> read;
  // Starts at the current record and leaves the recordset at its end; closing it is up to the
  // caller.
  for (; !rows.Eof(); rows.MoveNext()) {
    const Fields fields = rows.GetFields();
    const Variant short_number = fields.Item("FShortNumber").Value();
    read.push_back(TreeRow{
        IntegerOf(fields.Item("FID").Value()), fields.Item("FNumber").Value().ToText(),
        IntegerOf(fields.Item("FLevel").Value()), IntegerOf(fields.Item("FParentID").Value()),
        IntegerOf(fields.Item("FDetail").Value()),
        short_number.IsEmptyOrNull() ? std::nullopt
                                     : std::optional<std::string>(short_number.ToText())});
  }
  return read;
}

std::vector<TreeFinding> TreeCheck::Run(const std::string& dsn) {
  const auto list = ReadWholeTree(dsn);
  const std::vector<TreeRow> rows = ReadRows(*list);
  list->Close();
  return Examine(rows);
}

}  // namespace fa
