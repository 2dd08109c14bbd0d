/*
 * Keeps status rows in a map ordered by code and applies create, update and delete to them in
 * memory. Each of these calls runs its checks in a fixed order and returns the first refusal; rows
 * and log text change only after the last check has passed, so a refused call leaves no trace. The
 * recorded card ids and the code-change setting feed those checks. The order of the checks is part
 * of the prediction, because it decides which error is reported when several apply.
 */
#include "StatusModel.h"

#include "TreeCodes.h"
#include "values/ErrorNumbers.h"

#include <algorithm>
#include <vector>

namespace fa::test {

namespace {

const std::string kCreate = "OrvFa.StatusUpdate.Create";
const std::string kUpdate = "OrvFa.StatusUpdate.Update";
const std::string kDelete = "OrvFa.StatusUpdate.Delete";
// Refusals for overlong values carry this source instead of the name of the call that met them.
const std::string kValueCheck = "OrvGL.Globals.CheckVariant";

// The default number serves the ordinary refusals. Malformed codes, overlong values, and a new
// code whose parent is missing or which lies beneath the old one pass their own.
Refusal Refuse(const std::string& source, std::string description,
               std::int32_t number = kErrInvalidProcedureCall) {
  return Refusal{number, source, std::move(description)};
}

// Sizes are counted in characters, not bytes: a code point is every byte
// but a UTF-8 continuation byte.
std::size_t CharacterCount(const std::string& text) {
  // "在用" is six bytes but counts as 2: in each character the lead byte passes the mask test and
  // the two bytes after it do not.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Trims blanks, then takes what follows the last dot: " 01.02 " gives "02", "01." gives an empty
// text. Create and Update call it only after RefuseMalformed has accepted the code.
std::string ShortNumber(const std::string& code) {
  const std::size_t first = code.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const std::string trimmed = code.substr(first, code.find_last_not_of(' ') - first + 1);
  const std::size_t dot = trimmed.rfind('.');
  return dot == std::string::npos ? trimmed : trimmed.substr(dot + 1);
}

// The white space a segment may not begin or end with, as UTF-8.
const char* const kSpaces[] = {" ",      "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
                               "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a",
                               "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};

bool IsWellFormedSegment(const std::string& segment) {
  if (segment.empty()) return false;
  // Most of these spaces take several bytes in UTF-8, so whole strings are compared, not single
  // characters.
  for (const char* space : kSpaces) {
    if (segment.starts_with(space) || segment.ends_with(space)) return false;
  }
  for (std::size_t i = 0; i < segment.size(); ++i) {
    const auto byte = static_cast<unsigned char>(segment[i]);
    // U+0080 to U+009F are encoded as C2 followed by 80 to 9F. The upper bound matters: C2 A0 is
    // the no-break space, which is refused at the ends of a segment but allowed inside it.
    const bool c1 = byte == 0xC2 && i + 1 < segment.size() &&
                    static_cast<unsigned char>(segment[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(segment[i + 1]) <= 0x9F;
    if (byte < 0x20 || byte == 0x7F || c1) return false;
  }
  return true;
}

// One or more segments separated by ".", each well formed.
Outcome RefuseMalformed(const std::string& source, const std::string& code) {
  bool well_formed = true;
  std::size_t start = 0;
  // The loop ends after the segment that no dot follows; there the count passed to substr is
  // oversized and is cut at the end of the text. "05." thus yields "05" and an empty segment, and
  // an empty code yields one empty segment, so both are refused.
  for (std::size_t dot = code.find('.');; dot = code.find('.', start)) {
    well_formed = well_formed && IsWellFormedSegment(code.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (well_formed) return std::nullopt;
  return Refuse(source,
                "编码格式不正确：'" + code +
                    "'。编码由以“.”分隔的一段或多段组成，每段不能为空，首尾不能有空白，也不能含"
                    "有控制字符！",
                kErrMalformedCode);
}

// The part of `code` after its first `levels` segments; all of it when it
// has fewer.
std::string StripLeadingLevels(const std::string& code, std::int32_t levels) {
  std::int32_t dots = 0;
  for (std::size_t i = 0; levels > 0 && i < code.size(); ++i) {
    // With "01.05.01" and 2 levels, the second dot ends the search and "01" is returned.
    if (code[i] == '.' && ++dots == levels) return code.substr(i + 1);
  }
  return code;
}

}  // namespace

// The pointer stays valid while other rows are added or erased, as std::map guarantees, but not
// once its own row is erased.
const StatusRow* StatusModel::FindByNumber(const std::string& code) const {
  const auto row = rows_.find(code);
  return row == rows_.end() ? nullptr : &row->second;
}

// Rows are keyed by code, so finding an id takes a walk through them.
const StatusRow* StatusModel::FindById(std::int32_t id) const {
  for (const auto& [number, row] : rows_) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

void StatusModel::AddCard(CardTable table, std::int32_t id) {
  (table == CardTable::kCard ? card_ids_ : bal_card_ids_).insert(id);
}

void StatusModel::ClearCards() {
  card_ids_.clear();
  bal_card_ids_.clear();
}

// A status referred to from both tables is reported for the first one only.
Outcome StatusModel::InUse(std::int32_t id, const std::string& source) const {
  if (card_ids_.count(id)) return Refuse(source, "此使用状态类别在卡片基本信息表中被使用");
  if (bal_card_ids_.count(id)) return Refuse(source, "此使用状态类别在卡片状况表中被使用");
  return std::nullopt;
}

// The first overlong value in the order of the table is the one reported. Limits are inclusive: a
// name of 80 characters passes, one of 81 is refused. A null short_number skips that check.
Outcome StatusModel::ValueChecks(const std::string& code, const std::string& name,
                                 const std::string* short_number) {
  const struct {
    const char* field;
    const std::string* value;
    std::size_t size;
  } checks[] = {{"FNumber", &code, 80}, {"FName", &name, 80}, {"Fshortnumber", short_number, 40}};
  for (const auto& check : checks) {
    if (check.value != nullptr && CharacterCount(*check.value) > check.size) {
      return Refuse(kValueCheck,
                    "Variable ='" + std::string(check.field) + "' Value = " + *check.value,
                    kErrValueTooLong);
    }
  }
  return std::nullopt;
}

Outcome StatusModel::Create(const std::string& code, const std::string& name,
                            std::int32_t whether_depr, std::int32_t assigned_id) {
  if (Outcome malformed = RefuseMalformed(kCreate, code)) return malformed;
  // Tested before the parent, so an existing code is reported as a duplicate even when a card
  // refers to its parent.
  if (FindByNumber(code)) return Refuse(kCreate, "编码为'" + code + "'的使用状态已经存在！");
  const std::string parent_number = testkit::ParentNumberOf(code);
  const StatusRow* parent = nullptr;
  if (!parent_number.empty()) {
    parent = FindByNumber(parent_number);
    // A card on the parent is found before the parent is missed.
    if (parent != nullptr) {
      if (Outcome in_use = InUse(parent->id, kCreate)) return in_use;
    } else {
      return Refuse(kCreate, "编码为'" + parent_number + "'的上级使用状态没有找到！");
    }
  }
  const std::string short_number = ShortNumber(code);
  if (Outcome refused = ValueChecks(code, name, &short_number)) return refused;

  // Starts as a top-level leaf: level 1, parent 0. The block below corrects level and parent when
  // there is a parent row.
  StatusRow row{assigned_id, code, name, 1, 0, 1, whether_depr, short_number};
  if (parent != nullptr) {
    // Counted from the parent's stored level, not from the dots in the code: beneath a row stored
    // at level 5, the child gets 6.
    row.level = parent->level + 1;
    row.parent = parent->id;
    rows_.at(parent_number).detail = 0;
  }
  rows_[code] = row;
  last_log_ = "新建使用状态:" + code + "-" + name;
  return std::nullopt;
}

// Update calls this only when the code differs, so a row found under the new code is another
// status.
Outcome StatusModel::RefuseCodeChange(const std::string& old_number,
                                      const std::string& new_number) const {
  if (!code_change_allowed_) return Refuse(kUpdate, "系统不允许修改使用状态编码！");
  if (FindByNumber(new_number)) {
    return Refuse(kUpdate, "编码为'" + new_number + "'的使用状态已经存在!");
  }
  const std::string parent_number = testkit::ParentNumberOf(new_number);
  // A top-level code has no parent to look for and cannot lie beneath the old code.
  if (parent_number.empty()) return std::nullopt;
  // A card on the new parent is found first, even when that parent is the
  // node itself; the node never serves as its own new parent.
  const StatusRow* parent = FindByNumber(parent_number);
  if (parent != nullptr) {
    if (Outcome in_use = InUse(parent->id, kUpdate)) return in_use;
  }
  // Moving 01 to 01.02 ends here, since the parent would be the node itself. Moving it to 01.02.03
  // while 01.02 exists passes this test and is refused by the next one.
  if (parent == nullptr || parent_number == old_number) {
    return Refuse(kUpdate, new_number + "的父类没有发现！", kErrCodeChange);
  }
  if (testkit::IsBeneath(new_number, old_number)) {
    return Refuse(kUpdate, new_number + "位于该使用状态的下级，不能作为它的新编码！",
                  kErrCodeChange);
  }
  return std::nullopt;
}

void StatusModel::MoveSubtree(const std::string& old_number, const std::string& new_number) {
  const StatusRow* parent = FindByNumber(testkit::ParentNumberOf(new_number));
  const std::int32_t root_level = parent == nullptr ? 1 : parent->level + 1;
  const std::int32_t old_level = rows_.at(old_number).level;
  // Changed rows wait here until the loop is over, so it walks only rows under their former codes.
  ModelRows moved;
  for (auto row = rows_.begin(); row != rows_.end();) {
    if (row->first != old_number && !testkit::IsBeneath(row->first, old_number)) {
      ++row;
      continue;
    }
    StatusRow changed = row->second;
    if (row->first == old_number) {
      changed.number = new_number;
      changed.level = root_level;
    } else {
      changed.number = new_number + "." + StripLeadingLevels(row->first, old_level);
      changed.level += root_level - old_level;
    }
    moved[changed.number] = changed;
    // Erasing invalidates the iterator, so the walk goes on from the one erase returns.
    row = rows_.erase(row);
  }
  rows_.merge(moved);
  // Every parent id follows from the codes again, then every leaf flag.
  for (auto& [number, row] : rows_) {
    const StatusRow* row_parent = FindByNumber(testkit::ParentNumberOf(number));
    // A code with a dot but no parent row keeps the parent id it has; a code without a dot gets 0.
    if (row_parent != nullptr || number.find('.') == std::string::npos) {
      row.parent = row_parent == nullptr ? 0 : row_parent->id;
    }
  }
  // Has to follow the loop above, because the flags are computed from the parent ids it sets.
  RepairLeafFlags();
}

Outcome StatusModel::Update(std::int32_t id, const std::optional<std::string>& code,
                            const std::string& name, std::int32_t whether_depr,
                            const std::optional<std::string>& /*short_number*/) {
  if (id == 0) return Refuse(kUpdate, "ID=0，ID错误");
  if (!code) return Refuse(kUpdate, "修改使用状态时必须提供编码(FNumber)！");
  const StatusRow* current = FindById(id);
  if (current == nullptr) {
    return Refuse(kUpdate, "ID=" + std::to_string(id) + "的使用状态没有找到!");
  }
  // Copied now because MoveSubtree erases the row that current points to. The log line names the
  // code and name from before the change.
  const std::string old_number = current->number;
  const std::string log = "修改使用状态:" + old_number + "-" + current->name;
  const std::string& new_number = *code;
  const bool code_changes = new_number != old_number;
  // An unchanged code skips both checks, so a row already stored under a malformed code can still
  // be renamed.
  if (code_changes) {
    if (Outcome malformed = RefuseMalformed(kUpdate, new_number)) return malformed;
    if (Outcome refused = RefuseCodeChange(old_number, new_number)) return refused;
  }
  // The caller's short code is ignored; a moved status takes its new code's
  // last segment. The builder checks the values after the move, which the
  // refusal undoes.
  const std::optional<std::string> new_short =
      code_changes ? std::optional<std::string>(ShortNumber(new_number)) : std::nullopt;
  if (Outcome refused = ValueChecks(new_number, name, new_short ? &*new_short : nullptr)) {
    return refused;
  }
  if (code_changes) MoveSubtree(old_number, new_number);

  // Finds the row in both cases: after a move it is stored under the new code, otherwise the new
  // code equals the old one.
  StatusRow& row = rows_.at(new_number);
  row.name = name;
  row.whether_depr = whether_depr;
  if (new_short) row.short_number = *new_short;
  last_log_ = log;
  return std::nullopt;
}

Outcome StatusModel::Delete(std::int32_t id) {
  const StatusRow* row = FindById(id);
  if (row == nullptr) return Refuse(kDelete, "ID=" + std::to_string(id) + "的使用状态没有找到!");
  if (Outcome in_use = InUse(id, kDelete)) return in_use;
  const std::string number = row->number;
  // Either link makes a row a child: its parent id, or a code beneath this one.
  const bool has_children = std::any_of(rows_.begin(), rows_.end(), [&](const auto& entry) {
    return entry.second.parent == id || testkit::IsBeneath(entry.first, number);
  });
  if (has_children) {
    return Refuse(kDelete, "编码为'" + number + "'的使用状态下还有下级使用状态，不能删除！");
  }
  // The log text and parent id are read before the erase, after which row no longer points to
  // anything.
  last_log_ = "删除了使用状态:" + number + "-" + row->name;
  const std::int32_t parent_id = row->parent;
  rows_.erase(number);
  const std::string parent_number = testkit::ParentNumberOf(number);
  if (!parent_number.empty()) {
    // Asked after the erase, or the deleted row would count as its own parent's child. With 01.05
    // and 01.06 beneath 01, deleting the first leaves 01 a branch; deleting the second makes it a
    // leaf.
    const bool anything_beneath = std::any_of(rows_.begin(), rows_.end(), [&](const auto& entry) {
      return testkit::IsBeneath(entry.first, parent_number);
    });
    if (!anything_beneath) {
      for (auto& [other_number, other] : rows_) {
        if (other.id == parent_id) other.detail = 1;
      }
    }
  }
  return std::nullopt;
}

// A row is a leaf when no row names its id as parent. Flags are recomputed for the whole table,
// since a move can turn the former parent into a leaf and the new one into a branch.
void StatusModel::RepairLeafFlags() {
  std::set<std::int32_t> parents;
  for (const auto& [number, row] : rows_) parents.insert(row.parent);
  for (auto& [number, row] : rows_) row.detail = parents.count(row.id) ? 0 : 1;
}

}  // namespace fa::test
