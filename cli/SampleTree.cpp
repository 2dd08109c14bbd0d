/*
 * Fills an empty t_FAStatus table with a small fixed tree. The rows give only code, name and
 * depreciation flag; parent, level, leaf flag and short code are worked out from the dotted codes.
 * Each insert looks up its parent's FID in the table, so the order of the rows in kSample matters.
 */
#include "SampleTree.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ado/AdoConstants.h"
#include "ado/Command.h"
#include "ado/Recordset.h"

namespace fa::cli {

namespace {

struct SampleStatus {
  const char* number;
  const char* name;
  std::int32_t depreciates;
};

// Parents come before their children, so each finds its parent's row.
const SampleStatus kSample[] = {
    {"01", "在用", 1},          {"01.01", "经营用", 1}, {"01.01.01", "生产经营用", 1},
    {"01.02", "非经营用", 1},   {"02", "未使用", 0},    {"03", "不需用", 0},
    {"04", "租出", 1},          {"05", "闲置", 0},      {"05.01", "季节性停用", 1},
    {"05.02", "大修理停用", 1},
};

// A prefix test: rfind from position 0 can match only at the start. The added dot keeps to whole
// segments, so \"05\" has the child \"05.01\" but would not claim a code such as \"051\".
bool HasChildren(const std::string& number) {
  for (const SampleStatus& other : kSample) {
    if (std::string(other.number).rfind(number + ".", 0) == 0) return true;
  }
  return false;
}

// For \"01.01.01\" the parent code is \"01.01\", the level 3 (two dots plus one) and the short
// code \"01\". A code without a dot has an empty parent code and is its own short code.
void Insert(Connection& connection, const SampleStatus& status) {
  const std::string number = status.number;
  const std::size_t dot = number.rfind('.');
  const std::string parent = dot == std::string::npos ? "" : number.substr(0, dot);
  auto command = Command::Create();
  command->SetActiveConnection(connection.shared_from_this());
  // The parameters are matched to the question marks by position, so the add calls below must keep
  // this order. When no row has the parent's code, the subquery gives NULL and COALESCE stores 0,
  // the parent id of a top-level status.
  command->SetCommandText(
      "INSERT INTO t_FAStatus (FNumber, FName, FLevel, FParentID, FDetail, FWhetherDepr, "
      "FShortNumber) VALUES (?, ?, ?, COALESCE((SELECT FID FROM t_FAStatus WHERE FNumber = ?), "
      "0), ?, ?, ?)");
  auto add = [&command](std::int32_t type, std::int32_t size, Variant value) {
    command->GetParameters().Append(
        Command::CreateParameter("", type, ado::adParamInput, size, std::move(value)));
  };
  add(ado::adVarChar, 80, Variant(number));
  add(ado::adVarChar, 80, Variant(status.name));
  add(ado::adInteger, 4,
      Variant(static_cast<std::int32_t>(std::count(number.begin(), number.end(), '.') + 1)));
  add(ado::adVarChar, 80, Variant(parent));
  // FDetail is 1 for a leaf.
  add(ado::adInteger, 4, Variant(std::int32_t{HasChildren(number) ? 0 : 1}));
  add(ado::adInteger, 4, Variant(status.depreciates));
  add(ado::adVarChar, 40, Variant(number.substr(dot == std::string::npos ? 0 : dot + 1)));
  std::int64_t affected = 0;
  command->Execute(&affected);
}

}  // namespace

int SampleTree::AddIfEmpty(Connection& connection) {
  auto existing = Recordset::Create();
  existing->Open("SELECT COUNT(*) FROM t_FAStatus", connection.shared_from_this());
  // One existing row is enough to leave the table alone, so repeated calls add nothing.
  if (existing->GetFields().Item(std::size_t{0}).Value().ToInt64() > 0) return 0;
  for (const SampleStatus& status : kSample) Insert(connection, status);
  return static_cast<int>(std::size(kSample));
}

}  // namespace fa::cli
