#include "status/CodeTree.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "ado/BoundCommand.h"
#include "ado/ConnectionString.h"
#include "ado/HeldRows.h"
#include "services/Localization.h"
#include "values/ComError.h"
#include "values/Text.h"

namespace fa {

namespace {

// The one table whose rows also carry the mode of their parent.
constexpr std::string_view kModeTable = "T_FAALTERMODE";

struct SubtreeRow {
  std::int32_t id = 0;
  std::string number;
  std::int32_t level = 0;
  std::int32_t parent_id = 0;
};

struct NewPlace {
  std::int32_t parent_id = 0;
  std::int32_t level = 1;
  std::optional<std::int32_t> mode;
};

bool CarriesMode(std::string_view table_name) { return EqualsIgnoreCase(table_name, kModeTable); }

HeldRows HoldQuery(const CDataSource& data_source, const BoundStatement& statement) {
  return BoundCommand(data_source.Connection(), statement).HoldQuery();
}

std::int32_t IntegerField(const Recordset& rows, std::string_view name) {
  const Variant& value = rows.GetFields().Item(name).Value();
  return value.IsEmptyOrNull() ? 0 : value.ToInt32();
}

[[noreturn]] void RaiseCodeChange(const CDataSource& data_source, const std::string& source,
                                  std::string_view message, const std::string& new_number) {
  const std::string language = data_source.ParseObject->LanguageID();
  throw ComError(kErrCodeChange, source,
                 LocalizeFormat(language, message, Variant(VariantArray{Variant(new_number)})))
      .WithKind(ErrorKind::kConflict);
}

// The row coded with the new code's parent code, which is where the node
// goes; none for a top-level code. The node itself never counts as that
// parent.
std::optional<HeldRows> HoldNewParent(const CDataSource& data_source, const std::string& table_name,
                                      const std::string& old_number,
                                      const std::string& new_number) {
  if (new_number.find('.') == std::string::npos) return std::nullopt;
  return HoldQuery(data_source,
                   {"Select * from " + table_name + " where fnumber=? And fnumber<>?",
                    {Variant(CodeTree::ParentNumber(new_number)), Variant(old_number)}});
}

// Where the node goes: under the new parent, or at the top.
NewPlace FindNewPlace(const CDataSource& data_source, std::optional<HeldRows>& parent_row,
                      const std::string& table_name, const std::string& new_number,
                      const std::string& source) {
  const bool mode = CarriesMode(table_name);
  if (!parent_row) return NewPlace{0, 1, mode ? std::optional<std::int32_t>(0) : std::nullopt};
  const auto parent = parent_row->Get();
  if (parent->Eof()) RaiseCodeChange(data_source, source, "%1的父类没有发现！", new_number);
  NewPlace place{IntegerField(*parent, "FID"), IntegerField(*parent, "FLevel") + 1, std::nullopt};
  if (mode) place.mode = IntegerField(*parent, "FMode");
  parent->Close();
  return place;
}

// The node and its descendants, held to an exact, case-exact prefix.
HeldRows HoldSubtree(const CDataSource& data_source, const std::string& table_name,
                     const std::string& old_number) {
  const auto [lower, upper] = Dialect::PrefixBounds(old_number + ".");
  const std::string beneath =
      CDataSource::DialectOf(*data_source.Connection()).PrefixCondition("Fnumber");
  return HoldQuery(data_source, {"Select * from " + table_name + " where Fnumber=? or (" + beneath +
                                     ") Order by Fnumber",
                                 {Variant(old_number), Variant(lower), Variant(upper)}});
}

// The rows of HoldSubtree, the node first, then in code order.
std::vector<SubtreeRow> ReadSubtree(HeldRows& held, const std::string& old_number) {
  const auto rows = held.Get();
  std::vector<SubtreeRow> subtree;
  for (; !rows->Eof(); rows->MoveNext()) {
    SubtreeRow row{IntegerField(*rows, "FID"), rows->GetFields().Item("FNumber").Value().ToText(),
                   IntegerField(*rows, "FLevel"), IntegerField(*rows, "FParentID")};
    if (row.number == old_number || CodeTree::IsBeneath(row.number, old_number)) {
      subtree.push_back(std::move(row));
    }
  }
  rows->Close();
  // The node sorts first under any collation that puts a prefix first; one
  // that does not must not make a descendant the node.
  const auto node = std::find_if(subtree.begin(), subtree.end(),
                                 [&](const SubtreeRow& row) { return row.number == old_number; });
  if (node != subtree.end()) std::rotate(subtree.begin(), node, node + 1);
  return subtree;
}

SubtreeRenumbering PlanRenumbering(const std::string& table_name, const std::string& old_number,
                                   const std::string& new_number, const NewPlace& place,
                                   const std::vector<SubtreeRow>& subtree) {
  const SubtreeRow& node = subtree.front();
  SubtreeRenumbering change{table_name,  old_number, new_number, node.id, place.parent_id,
                            place.level, node.level, place.mode, {}};
  const std::int32_t level_shift = place.level - node.level;
  change.rewrites.push_back({node.id, place.parent_id, place.level, new_number});
  for (auto row = subtree.begin() + 1; row != subtree.end(); ++row) {
    change.rewrites.push_back(
        {row->id, row->parent_id, row->level + level_shift,
         new_number + "." + CodeTree::StripLeadingLevels(row->number, node.level)});
  }
  return change;
}

}  // namespace

void CodeTree::RenumberSubtree(const CDataSource& data_source, const std::string& table_name,
                               const std::string& old_number, const std::string& new_number,
                               const std::string& source) {
  Renumber(data_source, nullptr, table_name, old_number, new_number, source);
}

void CodeTree::RenumberSubtree(const CDataSource& data_source, const Dialect& dialect,
                               const std::string& table_name, const std::string& old_number,
                               const std::string& new_number, const std::string& source) {
  Renumber(data_source, &dialect, table_name, old_number, new_number, source);
}

void CodeTree::Renumber(const CDataSource& data_source, const Dialect* dialect,
                        const std::string& table_name, const std::string& old_number,
                        const std::string& new_number, const std::string& source) {
  // The table name becomes part of every statement.
  if (!IsPlainIdentifier(table_name)) {
    throw ComError(kErrInvalidProcedureCall, source,
                   "The code-tree table name is no plain identifier: " + table_name);
  }
  // The new parent's row and the subtree go out together; the parent is
  // looked at first.
  std::optional<HeldRows> parent_row =
      HoldNewParent(data_source, table_name, old_number, new_number);
  HeldRows subtree_rows = HoldSubtree(data_source, table_name, old_number);
  const NewPlace place = FindNewPlace(data_source, parent_row, table_name, new_number, source);
  // After the parent test, so that a node moved right under itself reports
  // its missing parent; a parent found beneath the node is one of its own
  // descendants, and the change would hang the subtree from itself.
  if (IsBeneath(new_number, old_number)) {
    RaiseCodeChange(data_source, source, "%1位于该使用状态的下级，不能作为它的新编码！",
                    new_number);
  }
  const std::vector<SubtreeRow> subtree = ReadSubtree(subtree_rows, old_number);
  if (subtree.empty()) return;

  const SubtreeRenumbering change =
      PlanRenumbering(table_name, old_number, new_number, place, subtree);
  // One command on one connection runs every statement of the change.
  BoundCommand command(data_source.Connection(), std::string());
  if (dialect == nullptr) dialect = &CDataSource::DialectOf(*command.Get().ActiveConnection());
  // Nothing reads their counts: they go out with the caller's next
  // statements.
  for (const BoundStatement& statement : dialect->RenumberStatements(change)) {
    command.Reset(statement).HoldRun();
  }
  command.Reset(dialect->RepairStatements(table_name)).HoldRun();
}

std::string CodeTree::StripLeadingLevels(std::string_view number, std::int32_t levels) {
  if (levels <= 0) return std::string(number);
  std::int32_t dots = 0;
  for (std::size_t i = 0; i < number.size(); ++i) {
    if (number[i] == '.' && ++dots == levels) return std::string(number.substr(i + 1));
  }
  return std::string(number);
}

std::string CodeTree::ParentNumber(std::string_view code) {
  const std::size_t last_dot = code.rfind('.');
  return last_dot == std::string_view::npos ? std::string() : std::string(code.substr(0, last_dot));
}

bool CodeTree::IsBeneath(std::string_view descendant, std::string_view ancestor) {
  return descendant.size() > ancestor.size() && descendant.starts_with(ancestor) &&
         descendant[ancestor.size()] == '.';
}

}  // namespace fa
