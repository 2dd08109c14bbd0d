/*
 * Sends the same random calls to the writer and to an in-memory model and stops at the first
 * disagreement. Each step may first change cards or a setting on both sides, then draws a call
 * from the model's rows, runs it on the database, repeats it on the model, and compares the
 * outcome, the stored rows and the log. The writer goes first because the model needs the id the
 * database chose. A seed stands for one sequence, so adding or reordering draws changes what an
 * old seed reproduces.
 */
#include "ModelRun.h"

#include <algorithm>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>

#include "TreeCodes.h"
#include "ado/Recordset.h"
#include "interfaces/PropertyDictionary.h"
#include "values/ComError.h"

namespace fa::test {

namespace {

// Few segments per level, so that codes collide and parents go missing
// often. They hold what SQL and LIKE give a meaning of their own (quote,
// "%", "_", "[", and "!", the escape), both letter cases of one letter,
// non-ASCII text, an empty segment and a trailing blank.
const char* const kTopSegments[] = {"01", "a'", "A", "a", "状 "};
const char* const kLowerSegments[] = {"1", "_", "%", "[!", "状", "A", "a", ""};
constexpr int kMaxCreateDepth = 4;
// Moves that would make a subtree deeper than this become renames: deeper
// trees add nothing but longer codes.
constexpr int kMaxMoveDepth = 6;

std::string Repeat(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Describe(const Outcome& outcome) {
  if (!outcome) return "done";
  std::ostringstream text;
  // The cast prints the number as 32 unsigned bits: -1 shows as 0xffffffff. The width of 8 holds
  // for this one output only.
  text << "refused 0x" << std::hex << std::setw(8) << std::setfill('0')
       << static_cast<std::uint32_t>(outcome->number) << " " << outcome->source << ": "
       << outcome->description;
  return text.str();
}

// RowDifference compares rows by this text, so a field left out here would no longer be compared
// at all.
std::string Describe(const StatusRow& row) {
  std::ostringstream text;
  text << "{id " << row.id << ", " << Quoted(row.number) << ", name " << Quoted(row.name)
       << ", level " << row.level << ", parent " << row.parent << ", detail " << row.detail
       << ", depr " << row.whether_depr << ", short " << Quoted(row.short_number) << "}";
  return text.str();
}

std::string TextOf(const Variant& value) {
  return value.IsEmptyOrNull() ? kNullText : value.ToText();
}

// A missing number becomes -1, which keeps it apart from 0, a meaningful parent id and leaf flag.
std::int32_t NumberOf(const Variant& value) { return value.IsEmptyOrNull() ? -1 : value.ToInt32(); }

// Every row of t_FAStatus but FID 0, by code; a code held twice is a fault
// of its own.
ModelRows ReadRows(const TestDatabase& db, std::string* duplicate) {
  auto rows = Recordset::Create();
  rows->SetCursorLocation(3);
  rows->Open(
      "SELECT FID, FNumber, FName, FLevel, FParentID, FDetail, FWhetherDepr, FShortNumber "
      "FROM t_FAStatus WHERE FID <> 0",
      db.Open());
  ModelRows all;
  for (; !rows->Eof(); rows->MoveNext()) {
    const auto fields = rows->GetFields();
    auto field = [&](std::size_t index) { return fields.Item(index).Value(); };
    StatusRow row{NumberOf(field(0)), TextOf(field(1)),   TextOf(field(2)),   NumberOf(field(3)),
                  NumberOf(field(4)), NumberOf(field(5)), NumberOf(field(6)), TextOf(field(7))};
    // The first row read keeps the code; a second one is only reported through `duplicate`, which
    // stays untouched when codes are unique.
    if (!all.emplace(row.number, row).second) *duplicate = row.number;
  }
  return all;
}

// What a consistent tree requires of the rows, whatever the model says:
// each parent id names the row of the code without its last segment (0 at
// the top), levels follow the parents, and leaf flags are 1 exactly where
// nothing names the row as its parent. Empty when all of it holds.
std::string Inconsistency(const ModelRows& rows) {
  std::map<std::int32_t, const StatusRow*> by_id;
  // The first pass collects every id that is named as a parent, so the second can test a leaf flag
  // with one look-up.
  std::set<std::int32_t> parents;
  for (const auto& [number, row] : rows) {
    if (!by_id.emplace(row.id, &row).second) return "two rows have FID " + std::to_string(row.id);
    parents.insert(row.parent);
  }
  for (const auto& [number, row] : rows) {
    // Example: "01.a" must carry the FID of "01" as its parent and that row's level plus one.
    const std::string parent_number = testkit::ParentNumberOf(number);
    if (parent_number.empty()) {
      if (row.parent != 0 || row.level != 1) return "top-level row " + Describe(row);
    } else {
      const auto parent = rows.find(parent_number);
      if (parent == rows.end()) return "no parent row for " + Describe(row);
      if (row.parent != parent->second.id || row.level != parent->second.level + 1) {
        return Describe(row) + " under " + Describe(parent->second);
      }
    }
    if (row.detail != (parents.count(row.id) ? 0 : 1)) return "leaf flag of " + Describe(row);
  }
  return {};
}

// The first rows that differ, as "expected" and "actual" texts.
std::optional<ModelRun::Mismatch> RowDifference(const ModelRows& expected,
                                                const ModelRows& actual) {
  // The codes of both sides are joined, so a row that only one side has is found too. The set is
  // sorted, which makes the reported difference the same on every run.
  std::set<std::string> codes;
  for (const auto& [number, row] : expected) codes.insert(number);
  for (const auto& [number, row] : actual) codes.insert(number);
  for (const std::string& code : codes) {
    const auto want = expected.find(code);
    const auto got = actual.find(code);
    const std::string want_text = want == expected.end() ? "no row" : Describe(want->second);
    const std::string got_text = got == actual.end() ? "no row" : Describe(got->second);
    if (want_text != got_text) {
      return std::make_pair("row " + Quoted(code) + " " + want_text,
                            "row " + Quoted(code) + " " + got_text);
    }
  }
  return std::nullopt;
}

// The rule behind a refusal, for the run's tally.
std::string RuleOf(const Refusal& refusal) {
  static const std::pair<const char*, const char*> kRules[] = {
      {"的使用状态已经存在", "duplicate code"},
      {"的上级使用状态没有找到", "missing parent (create)"},
      {"的父类没有发现", "missing parent (move)"},
      {"位于该使用状态的下级", "move under own subtree"},
      {"被使用", "card refers to status"},
      {"的使用状态没有找到", "missing id"},
      {"ID错误", "id 0"},
      {"必须提供编码", "no FNumber"},
      {"不允许修改", "code change not allowed"},
      {"不能删除", "delete with children"},
      {"Variable =", "value too long"},
  };
  // The first fragment found wins, so a new entry that also occurs in another rule's message must
  // stand after that rule. This affects only the tally, never the verdict.
  for (const auto& [fragment, rule] : kRules) {
    if (refusal.description.find(fragment) != std::string::npos) return rule;
  }
  return "other";
}

// The highest log id serves as a mark: taken before and after a call, it tells whether a line was
// written. An empty table gives 0.
std::int64_t LatestLogId(const TestDatabase& db) {
  const std::string id = db.Scalar("SELECT COALESCE(MAX(FID), 0) FROM t_OperationLog");
  return id.empty() ? 0 : std::stoll(id);
}

}  // namespace

// One drawn call, kept as plain data so that the writer, the model and the report all work from
// the same values.
struct ModelRun::Call {
  enum class Kind { kCreate, kUpdate, kDelete } kind = Kind::kCreate;
  std::int32_t id = 0;
  // Without a value, "FNumber" is left out of the properties altogether, which is not the same as
  // an empty code.
  std::optional<std::string> code;
  std::string name;
  std::int32_t whether_depr = 0;
  std::optional<std::string> short_number;
  // Level, parent id and leaf flag that contradict the tree, beside a code
  // change that must override them.
  bool tree_fields = false;

  [[nodiscard]] std::string Text() const {
    std::ostringstream text;
    switch (kind) {
      case Kind::kCreate:
        // A create must have a code: it is read here, and in CallModel, without a test.
        text << "Create(FNumber " << Quoted(*code);
        break;
      case Kind::kUpdate:
        text << "Update(" << id << ", FNumber " << (code ? Quoted(*code) : "absent");
        break;
      case Kind::kDelete:
        return "Delete(" + std::to_string(id) + ")";
    }
    text << ", FName " << Quoted(name) << ", FWhetherDepr " << whether_depr;
    if (short_number) text << ", FShortNumber " << Quoted(*short_number);
    if (tree_fields) text << ", FLevel 9, FParentID 0, FDetail 1";
    text << ")";
    return text.str();
  }

  [[nodiscard]] std::shared_ptr<PropertyDictionary> Prop() const {
    auto prop = PropertyDictionary::Create();
    if (code) prop->SetValue("FNumber", Variant(*code));
    prop->SetValue("FName", Variant(name));
    prop->SetValue("FWhetherDepr", Variant(whether_depr));
    if (short_number) prop->SetValue("FShortNumber", Variant(*short_number));
    // The model is not told of these three values, so the two sides agree only if the writer
    // ignores them.
    if (tree_fields) {
      prop->SetValue("FLevel", Variant(std::int32_t{9}));
      prop->SetValue("FParentID", Variant(std::int32_t{0}));
      prop->SetValue("FDetail", Variant(std::int32_t{1}));
    }
    return prop;
  }
};

// The call index counts from 0: to see call 7 again, run the same seed for at least 8 calls.
std::string Divergence::Report() const {
  return "seed " + std::to_string(seed) + ", call " + std::to_string(call_index) + ": " + call +
         "\n  expected: " + expected + "\n  actual:   " + actual;
}

ModelRun::ModelRun(const TestDatabase& db, std::uint32_t seed)
    : db_(db), seed_(seed), random_(seed) {}

// `calls` is a total for the object, refused calls included: Run(150) after Run(100) makes 50
// more. After a divergence no further call is made, since the two sides no longer match.
RunSummary ModelRun::Run(std::int64_t calls) {
  while (summary_.calls < calls && !summary_.divergence) Step();
  return summary_;
}

// Builds a code of 1 to max_depth segments without looking at the tree, so its parent is often
// missing. A depth of 3 may give "01._.a".
std::string ModelRun::RandomCode(int max_depth) {
  const int depth = 1 + static_cast<int>(Pick(static_cast<std::size_t>(max_depth)));
  std::string code = kTopSegments[Pick(std::size(kTopSegments))];
  for (int level = 1; level < depth; ++level) {
    code += ".";
    code += kLowerSegments[Pick(std::size(kLowerSegments))];
  }
  return code;
}

std::string ModelRun::RandomName() {
  // Eighty characters fit the name's size however many bytes they take;
  // one more does not.
  static const std::string kNames[] = {"n",       "在用", "Idle",     "x'y",
                                       "50%_off", "[a]!", "停用状态", Repeat("状", 80)};
  // Both are one character over, at 243 and 81 bytes in UTF-8, while the 80 "状" above fit with 240
  // bytes. A limit counted in bytes would therefore show up.
  static const std::string kTooLong[] = {Repeat("状", 81), Repeat("x", 81)};
  if (Chance(4)) return kTooLong[Pick(std::size(kTooLong))];
  return kNames[Pick(std::size(kNames))];
}

// Gives -1 to -3, or an id up to 50 above the highest one seen. Deletes do not lower highest_id_,
// so with 12 as the highest the range is 13 to 62, even if row 12 is gone.
std::int32_t ModelRun::MissingId() {
  if (Chance(20)) return -1 - static_cast<std::int32_t>(Pick(3));
  return highest_id_ + 1 + static_cast<std::int32_t>(Pick(50));
}

// The pointer leads into the model's own rows, so it must not be used after the model has changed.
// Null means an empty tree.
const StatusRow* ModelRun::RandomRow() {
  const ModelRows& rows = model_.Rows();
  if (rows.empty()) return nullptr;
  return &std::next(rows.begin(), static_cast<std::ptrdiff_t>(Pick(rows.size())))->second;
}

// Changes what the writer's rules depend on without going through the writer. Each change must
// reach the database and the model alike, or the next comparison reports a divergence the writer
// did not cause.
void ModelRun::MaybeChangeBehindTheWriter() {
  if (Chance(3)) {
    if (const StatusRow* row = RandomRow()) {
      const bool bal = Chance(50);
      db_.Exec(std::string("INSERT INTO ") + (bal ? "T_FaBalCard" : "T_FaCard") +
               " (FStatusId) VALUES (" + std::to_string(row->id) + ")");
      model_.AddCard(bal ? CardTable::kBalCard : CardTable::kCard, row->id);
      ++summary_.card_changes;
    }
  } else if (Chance(3)) {
    // Without this, cards would pile up until few statuses could still be deleted.
    db_.Exec("DELETE FROM T_FaCard");
    db_.Exec("DELETE FROM T_FaBalCard");
    model_.ClearCards();
    ++summary_.card_changes;
  }
  // Code changes are mostly allowed, and allowed again soon after not.
  const bool allow = model_.CodeChangeAllowed() ? !Chance(2) : Chance(25);
  // Writes and counts only a real change of the setting; drawing the value already in force does
  // nothing.
  if (allow != model_.CodeChangeAllowed()) {
    db_.Exec(std::string("UPDATE t_SystemProfile SET FValue = '") + (allow ? "1" : "0") +
             "' WHERE FCategory = 'FA' AND FKey = 'ChangeBaseDataNumber'");
    model_.SetCodeChangeAllowed(allow);
    ++summary_.setting_changes;
  }
}

ModelRun::Call ModelRun::NextCall() {
  const ModelRows& rows = model_.Rows();
  // The tree neither dies out nor fills every code.
  const int create_share = rows.size() < 4 ? 70 : rows.size() > 40 ? 25 : 35;
  // One roll picks the kind of call. With 10 rows the create share is 35, so 0 to 34 creates, the
  // next 65 * 3 / 5 = 39 values, 35 to 73, update, and 74 to 99 delete.
  const int roll = static_cast<int>(Pick(100));
  const StatusRow* row = RandomRow();
  const std::string segment = kLowerSegments[Pick(std::size(kLowerSegments))];
  Call call;
  call.name = RandomName();
  call.whether_depr = static_cast<std::int32_t>(Pick(2));

  // An empty tree forces a create, so the update and delete branches below can use `row` without a
  // test.
  if (roll < create_share || row == nullptr) {
    const int how = static_cast<int>(Pick(100));
    // Below 55 adds a child, up to 62 repeats an existing code, up to 84 takes a random code, and
    // the rest go to the top. A row already four deep cannot get a child here, so a roll below 55
    // then falls through to the repeated code.
    if (row != nullptr && how < 55 && testkit::Depth(row->number) < kMaxCreateDepth) {
      call.code = row->number + "." + segment;
    } else if (row != nullptr && how < 63) {
      call.code = row->number;
    } else if (how < 85) {
      call.code = RandomCode(kMaxCreateDepth);
    } else {
      call.code = kTopSegments[Pick(std::size(kTopSegments))];
    }
    return call;
  }

  // Updates take 60 parts of what creates leave, deletes 40.
  if (roll < create_share + (100 - create_share) * 3 / 5) {
    call.kind = Call::Kind::kUpdate;
    // 0 to 7 takes an id without a row, 8 to 11 id 0, 12 to 15 leaves out the code, and the rest
    // rename or move the row.
    const int which = static_cast<int>(Pick(100));
    if (which < 8) {
      call.id = MissingId();
      call.code = row->number;
      return call;
    }
    call.id = which < 12 ? 0 : row->id;
    if (which >= 12 && which < 16) return call;  // no "FNumber"
    call.code = row->number;
    // A short code from the caller, too long or not, must be ignored.
    if (Chance(10)) call.short_number = Chance(20) ? Repeat("状", 41) : Repeat("状", 40);
    if (Chance(25)) return call;  // a rename
    std::vector<std::string> beneath;
    // Levels that the subtree reaches below the row: 2 for "01" when "01.a.1" is its deepest
    // descendant.
    int height = 0;
    for (const auto& [number, other] : rows) {
      if (testkit::IsBeneath(number, row->number)) {
        beneath.push_back(number);
        height = std::max(height, testkit::Depth(number) - testkit::Depth(row->number));
      }
    }
    // This may be the same row again: case 0 then puts it under itself, and case 4 becomes a
    // rename.
    const StatusRow* other = RandomRow();
    // For "01.a.1" this is "01", so case 3 gives a code such as "01._", a sibling of the old
    // parent.
    const std::string grandparent = testkit::ParentNumberOf(testkit::ParentNumberOf(row->number));
    switch (Pick(7)) {
      case 0:  // under another status, perhaps one of its own subtree
        call.code = other->number + "." + segment;
        break;
      case 1:  // to the top
        call.code = kTopSegments[Pick(std::size(kTopSegments))];
        break;
      case 2:  // under one of its own descendants
        call.code = (beneath.empty() ? row->number : beneath[Pick(beneath.size())]) + "." + segment;
        break;
      case 3:  // one level up
        call.code = grandparent.empty() ? segment : grandparent + "." + segment;
        // At the top an empty segment would leave an empty code, so the first top segment takes
        // its place.
        if (call.code->empty()) call.code = kTopSegments[0];
        break;
      case 4:  // onto a code that exists
        call.code = other->number;
        break;
      // Takes both 5 and 6, so a random code comes up twice as often as each other case.
      default:
        call.code = RandomCode(kMaxCreateDepth);
        break;
    }
    // The subtree moves along with its row: a target at depth 5 with height 2 would reach 7, so
    // the call keeps the old code.
    if (testkit::Depth(*call.code) + height > kMaxMoveDepth) call.code = row->number;
    // Decided after the depth check, so a move turned back into a rename does not carry these
    // fields.
    call.tree_fields = *call.code != row->number && Chance(20);
    return call;
  }

  call.kind = Call::Kind::kDelete;
  const int which = static_cast<int>(Pick(100));
  if (which < 10) {
    call.id = MissingId();
  } else if (which < 13) {
    call.id = 0;
  } else if (which < 60) {
    // Rows with children are refused, so nearly half of the deletes aim at leaves to let the tree
    // shrink.
    std::vector<std::int32_t> leaves;
    for (const auto& [number, other] : rows) {
      if (other.detail == 1) leaves.push_back(other.id);
    }
    call.id = leaves.empty() ? row->id : leaves[Pick(leaves.size())];
  } else {
    // Any row, with or without children, so that the refusal is tried as well.
    call.id = row->id;
  }
  return call;
}

Outcome ModelRun::CallWriter(const Call& call, std::int32_t* new_id) {
  // With "CHS" the messages stay in the language of their keys, which the fragments in RuleOf rely
  // on.
  const std::string dsn = db_.Descriptor("CHS");
  try {
    switch (call.kind) {
      case Call::Kind::kCreate:
        *new_id = writer_.Create(dsn, *call.Prop());
        break;
      case Call::Kind::kUpdate:
        writer_.Update(dsn, call.id, *call.Prop());
        break;
      case Call::Kind::kDelete:
        writer_.Delete(dsn, call.id);
        break;
    }
  } catch (const ComError& error) {
    // A database error inside the call also ends up here as a refusal; the model does not expect
    // it, so it shows as a divergence. Exceptions of other types pass through.
    return Refusal{error.Number(), error.Source(), error.Description()};
  }
  return std::nullopt;
}

// When the writer refused a create, new_id is still 0. That does no harm: the model has to refuse
// as well, or the outcomes differ and the run ends.
Outcome ModelRun::CallModel(const Call& call, std::int32_t new_id) {
  switch (call.kind) {
    case Call::Kind::kCreate:
      return model_.Create(*call.code, call.name, call.whether_depr, new_id);
    case Call::Kind::kUpdate:
      return model_.Update(call.id, call.code, call.name, call.whether_depr, call.short_number);
    case Call::Kind::kDelete:
      break;
  }
  return model_.Delete(call.id);
}

// The caller works out `code_change` beforehand, because by now the model already holds the new
// code.
void ModelRun::Tally(const Call& call, const Outcome& outcome, bool code_change) {
  if (outcome) {
    ++summary_.refused;
    ++summary_.refused_by_rule[RuleOf(*outcome)];
    return;
  }
  switch (call.kind) {
    case Call::Kind::kCreate:
      ++summary_.created;
      break;
    case Call::Kind::kUpdate:
      ++(code_change ? summary_.moved : summary_.updated);
      break;
    case Call::Kind::kDelete:
      ++summary_.deleted;
      break;
  }
}

std::optional<ModelRun::Mismatch> ModelRun::CompareDatabase(bool refused, std::int64_t log_before) {
  std::string duplicate;
  const ModelRows rows = ReadRows(db_, &duplicate);
  // Comes first because `rows` keeps one row per code, so a doubled code could otherwise pass
  // unseen.
  if (!duplicate.empty()) return Mismatch{"unique codes", "two rows coded " + Quoted(duplicate)};
  if (auto difference = RowDifference(model_.Rows(), rows)) return difference;
  // By now the rows equal the model's, so a fault found here is one that the writer and the model
  // share.
  if (std::string fault = Inconsistency(rows); !fault.empty()) {
    return Mismatch{"a consistent tree", std::move(fault)};
  }
  summary_.largest_tree = std::max(summary_.largest_tree, rows.size());

  // A call that went through leaves exactly its own log line; a refused one
  // leaves none.
  const std::int64_t log_after = LatestLogId(db_);
  if (refused) {
    if (log_after != log_before) return Mismatch{"no log line", "a log line"};
    return std::nullopt;
  }
  // The words "no log line" cover a call that wrote nothing: they fail the comparison below and
  // then serve as the actual side of the report.
  const std::string line = log_after == log_before
                               ? std::string("no log line")
                               : db_.Scalar("SELECT FDescription FROM t_OperationLog WHERE FID = " +
                                            std::to_string(log_after));
  if (line != model_.LastLogText()) return Mismatch{model_.LastLogText(), line};
  return std::nullopt;
}

std::optional<Divergence> ModelRun::Step() {
  MaybeChangeBehindTheWriter();
  const Call call = NextCall();
  // Looked up before the call, while the model still has the old code to compare with.
  const StatusRow* target = model_.FindById(call.id);
  const bool code_change = call.kind == Call::Kind::kUpdate && target != nullptr && call.code &&
                           *call.code != target->number;
  // Read after the changes behind the writer and directly before the call, so that a newer line
  // can only come from the call.
  const std::int64_t log_before = LatestLogId(db_);

  std::int32_t new_id = 0;
  const Outcome actual = CallWriter(call, &new_id);
  // Counted before any check, so a call that diverges is part of the total although it reaches no
  // tally.
  const std::int64_t index = summary_.calls++;
  // Storing the divergence in the summary is what ends the loop in Run; the returned copy only
  // ends this step.
  auto diverged = [&](Mismatch mismatch) {
    summary_.divergence = Divergence{seed_, index, call.Text(), std::move(mismatch.first),
                                     std::move(mismatch.second)};
    return summary_.divergence;
  };
  // The database picks the id, but a taken one is a fault.
  if (call.kind == Call::Kind::kCreate && !actual &&
      (new_id <= 0 || model_.FindById(new_id) != nullptr)) {
    return diverged({"a new FID", "FID " + std::to_string(new_id)});
  }
  const Outcome expected = CallModel(call, new_id);
  if (expected != actual) return diverged({Describe(expected), Describe(actual)});
  // new_id is 0 unless a create went through, so other calls leave the highest id as it is.
  highest_id_ = std::max(highest_id_, new_id);
  Tally(call, actual, code_change);
  if (auto mismatch = CompareDatabase(actual.has_value(), log_before)) {
    return diverged(std::move(*mismatch));
  }
  return std::nullopt;
}

// Where two rows share a code, only the first one read is returned, and the caller is not told.
ModelRows StoredRows(const TestDatabase& db) {
  std::string duplicate;
  return ReadRows(db, &duplicate);
}

// Rebuilds the rows from the history table alone, in the form StoredRows gives, so the two results
// can be compared. The entries must be applied in FID order, since each one holds only what
// changed.
ModelRows ReplayHistory(const TestDatabase& db) {
  auto entries = Recordset::Create();
  entries->SetCursorLocation(3);
  entries->Open(
      "SELECT FStatusID, FAction, FChanged, FNumberAfter, FNameAfter, FLevelAfter, "
      "FParentIDAfter, FDetailAfter, FWhetherDeprAfter, FShortNumberAfter "
      "FROM t_FAStatusHistory ORDER BY FID",
      db.Open());
  // Keyed by id while replaying, because a row keeps its id when its code changes and a freed code
  // may pass to another row.
  std::map<std::int32_t, StatusRow> by_id;
  for (; !entries->Eof(); entries->MoveNext()) {
    const auto fields = entries->GetFields();
    auto field = [&](std::size_t index) { return fields.Item(index).Value(); };
    const std::int32_t id = field(0).ToInt32();
    if (field(1).ToText() == "delete") {
      by_id.erase(id);
      continue;
    }
    // The first entry for an id creates a blank row here; later entries change that same row.
    StatusRow& row = by_id[id];
    row.id = id;
    const std::int32_t changed = field(2).ToInt32();
    // Each bit marks one changed column, and the others keep their earlier value. 12 = 4 + 8 sets
    // only level and parent, as when a row moves deeper but keeps its code unmarked.
    if (changed & 1) row.number = TextOf(field(3));
    if (changed & 2) row.name = TextOf(field(4));
    if (changed & 4) row.level = NumberOf(field(5));
    if (changed & 8) row.parent = NumberOf(field(6));
    if (changed & 16) row.detail = NumberOf(field(7));
    if (changed & 32) row.whether_depr = NumberOf(field(8));
    if (changed & 64) row.short_number = TextOf(field(9));
  }
  ModelRows rows;
  for (const auto& [id, row] : by_id) {
    // Row 0 is left out just as ReadRows leaves it out.
    if (id != 0) rows.emplace(row.number, row);
  }
  return rows;
}

}  // namespace fa::test
