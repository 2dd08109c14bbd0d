// Code changes carried through a subtree: the code rules, the Transact-SQL
// texts, and the change itself on every engine.
#include "status/CodeTree.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include "TestDatabases.h"
#include "ado/Recordset.h"
#include "components/DefaultComponents.h"
#include "runtime/ObjectContext.h"
#include "values/ComError.h"

namespace fa {
namespace {

using test::Engine;

// Every RenumberSubtree call gets this text, and RefusalsChangeNothing expects it back as the
// Source() of each ComError, so both ends read the same constant.
const std::string kSource = "OrvFa.StatusUpdate.Update";

// The function drops as many dot-ended segments as `levels` says, and hands the number back whole
// when it has fewer dots than that. "01.02" with 2 levels has one dot and stays as it is, while
// "01.02." has two and leaves an empty string. Zero and negative levels change nothing.
TEST(CodeTree, StripLeadingLevels) {
  const struct {
    const char* number;
    std::int32_t levels;
    const char* expected;
  } cases[] = {
      {"01.02.03", 2, "03"},
      {"01.02.03", 1, "02.03"},
      {"01", 1, "01"},
      {"01.02.03", 0, "01.02.03"},
      {"01.02.03", -1, "01.02.03"},
      {"01.02.03", 3, "01.02.03"},
      {"01.02", 2, "01.02"},
      {"01.02.", 2, ""},
      {"a..b", 1, ".b"},
      {"", 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodeTree::StripLeadingLevels(c.number, c.levels), c.expected)
        << c.number << " / " << c.levels;
  }
}

// ParentNumber cuts at the last dot, so "01." yields "01", and both "01" and ".01" yield an empty
// string. IsBeneath needs the ancestor followed by a dot as a literal, case-sensitive prefix:
// "011" is not beneath "01", no code is beneath itself, "01." counts as beneath "01", and the
// underscore in "0_.1" matches no other character.
TEST(CodeTree, ParentsAndDescendantsByCode) {
  const struct {
    const char* code;
    const char* parent;
  } parents[] = {{"01.05.02", "01.05"}, {"01", ""}, {"01.", "01"}, {".01", ""}};
  for (const auto& c : parents) EXPECT_EQ(CodeTree::ParentNumber(c.code), c.parent) << c.code;

  const struct {
    const char* code;
    const char* ancestor;
    bool beneath;
  } beneath[] = {{"01.05", "01", true}, {"01.05.01", "01", true}, {"01", "01", false},
                 {"011", "01", false},  {"01.", "01", true},      {"0_.1", "01", false},
                 {"AB.1", "ab", false}};
  for (const auto& c : beneath) {
    EXPECT_EQ(CodeTree::IsBeneath(c.code, c.ancestor), c.beneath) << c.code << " " << c.ancestor;
  }
}

// The dialect is looked up by product name alone, so these texts are checked without a connection.
// The comparison is exact: a changed space, line break or letter case fails here even where SQL
// would not care.
TEST(CodeTree, TransactSqlTexts) {
  const Dialect& dialect = Dialect::ForProduct("Microsoft SQL Server");
  ASSERT_EQ(dialect.Name(), "Transact-SQL");

  SubtreeRenumbering change{"t_FaStatus", "01.05", "02.07", 6, 10, 2, 2, std::nullopt, {}};
  // A rewrite gives the row's id, its new parent id, its new level and its new code, in that
  // order. {7, 6, 3, "02.07.01"} therefore becomes the update that sets parent 6, level 3 and that
  // code where Fid=7.
  change.rewrites = {{6, 10, 2, "02.07"}, {7, 6, 3, "02.07.01"}, {9, 6, 3, "02.07.02"}};
  const std::vector<BoundStatement> renumbering = dialect.RenumberStatements(change);
  // All updates travel in one statement with their values written as literals, hence no
  // parameters. PerRowRenumbering relies on this when it takes only the first statement's text.
  ASSERT_EQ(renumbering.size(), 1u);
  EXPECT_EQ(renumbering[0].text,
            "\r\nupdate t_FaStatus set Fparentid=10,FLevel=2,Fnumber='02.07' Where Fid=6"
            "\r\nupdate t_FaStatus set Fparentid=6,FLevel=3,Fnumber='02.07.01' Where Fid=7"
            "\r\nupdate t_FaStatus set Fparentid=6,FLevel=3,Fnumber='02.07.02' Where Fid=9");
  EXPECT_TRUE(renumbering[0].parameters.empty());

  // A quote in a code is doubled; the mode table writes the mode too.
  SubtreeRenumbering moded{"T_FAALTERMODE", "q't", "x'y", 4, 0, 1, 1, 7, {}};
  // The 7 in the change adds Fmode=7 to every row's update; the nullopt in the case before left
  // that column out altogether.
  moded.rewrites = {{4, 0, 1, "x'y"}, {5, 4, 2, "x'y.1"}};
  EXPECT_EQ(dialect.RenumberStatements(moded)[0].text,
            "\r\nupdate T_FAALTERMODE set Fparentid=0,FLevel=1,Fnumber='x''y',Fmode=7 Where Fid=4"
            "\r\nupdate T_FAALTERMODE set Fparentid=4,FLevel=2,Fnumber='x''y.1',Fmode=7"
            " Where Fid=5");

  // Order matters in this batch: parents are derived from the codes first, then the leaf flags
  // from those parents. For '01.05.02' the length is 8 and the first dot of the reversed code is
  // at 3, so the first 5 characters, '01.05', name the parent. The row with fid 0 is kept out of
  // the leaf flags, because top-level rows carry parent id 0 without being its children.
  EXPECT_EQ(dialect.RepairStatements("t_FaStatus"),
            "update t_FaStatus set fparentid=0 where CHARINDEX('.',fnumber)<=0\r\n"
            " update aa set aa.fparentid=bb.fid from t_FaStatus aa,t_FaStatus bb "
            " where aa.fid<>0 and CHARINDEX('.',aa.fnumber)>0 and "
            "substring(aa.fnumber,1,len(aa.fnumber)-CHARINDEX('.',REVERSE(aa.fnumber)))=bb.fnumber"
            "\r\n"
            "update t_FaStatus set fdetail=0 from t_FaStatus t1\r\n"
            "where fid<>0 and exists(select * from t_FaStatus where fparentid=t1.fid)\r\n"
            "update t_FaStatus set fdetail=1 from t_FaStatus t1\r\n"
            "where fid<>0 and not exists(select * from t_FaStatus where fparentid=t1.fid)");
}

// One table row without its FID, which is the key in Tree. `mode` stays 0 for a table that has no
// FMode column, so rows of both tables can share this type.
struct Row {
  std::string number;
  std::int32_t level = 0;
  std::int32_t parent_id = 0;
  std::int32_t detail = 0;
  std::int32_t mode = 0;
  // Comparing all fields lets the tests compare whole trees with one EXPECT_EQ.
  friend bool operator==(const Row&, const Row&) = default;
  // GoogleTest prints mismatches through this operator; FID 6 of kBase reads {01.05 L2 P5 D0 M0}.
  friend std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << "{" << row.number << " L" << row.level << " P" << row.parent_id << " D"
               << row.detail << " M" << row.mode << "}";
  }
};
using Tree = std::map<std::int32_t, Row>;  // by FID

// A consistent tree (but for the levels under 07.1) whose codes hold LIKE
// pattern characters, quotes and case twins on purpose.
const Tree kBase = {
    {0, {"00", 1, 0, 1}},       {5, {"01", 1, 0, 0}},          {6, {"01.05", 2, 5, 0}},
    {7, {"01.05.01", 3, 6, 0}}, {8, {"01.05.01.07", 4, 7, 1}}, {9, {"01.05.02", 3, 6, 1}},
    {10, {"02", 1, 0, 1}},      {11, {"03", 1, 0, 0}},         {12, {"03.01", 2, 11, 1}},
    {13, {"0_", 1, 0, 0}},      {14, {"0_.1", 2, 13, 1}},      {15, {"a%", 1, 0, 0}},
    {16, {"a%.1", 2, 15, 1}},   {17, {"ab", 1, 0, 0}},         {18, {"ab.1", 2, 17, 1}},
    {19, {"q't", 1, 0, 0}},     {20, {"q't.1", 2, 19, 1}},     {21, {"[x", 1, 0, 0}},
    {22, {"[x.1", 2, 21, 1}},   {23, {"x", 1, 0, 0}},          {24, {"x.1", 2, 23, 1}},
    {25, {"AB", 1, 0, 0}},      {26, {"AB.9", 2, 25, 1}},      {30, {"07", 1, 0, 0}},
    {31, {"07.1", 3, 30, 0}},   {32, {"07.1.2", 4, 31, 0}},    {33, {"07.1.2.3", 5, 32, 1}},
};

// The per-row renumbering text of Transact-SQL, its statements separated by
// ";" so that the engine runs it, with the engine's own repairs: the rows it
// writes are the routine's plan of every row, which the engine's set-based
// statements never show.
class PerRowRenumbering : public Dialect {
 public:
  explicit PerRowRenumbering(const Dialect& engine) : engine_(engine) {}
  [[nodiscard]] std::string Name() const override { return "per row"; }
  [[nodiscard]] std::string IsolationStatement(bool read_uncommitted) const override {
    return engine_.IsolationStatement(read_uncommitted);
  }
  [[nodiscard]] const char* SchemaScript() const override { return engine_.SchemaScript(); }
  [[nodiscard]] std::vector<BoundStatement> RenumberStatements(
      const SubtreeRenumbering& change) const override {
    const std::string text =
        Dialect::ForProduct("Microsoft SQL Server").RenumberStatements(change).at(0).text;
    std::string separated;
    // Cuts the text before each "\r\nupdate ". The search starts at `at + 1` because the piece
    // itself begins with that marker and would otherwise be found again without end. After the
    // last piece `next` is npos: substr then takes the rest, no ";" is added, and `at` becomes
    // npos, which ends the loop.
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t next = text.find("\r\nupdate ", at + 1);
      separated += text.substr(at, next - at) + (next == std::string::npos ? "" : ";");
      at = next;
    }
    return {BoundStatement{separated, {}}};
  }
  [[nodiscard]] std::string RepairStatements(std::string_view table_name) const override {
    return engine_.RepairStatements(table_name);
  }
  [[nodiscard]] BoundStatement ChangeStatement(const ChangeContext& context) const override {
    return engine_.ChangeStatement(context);
  }
  [[nodiscard]] std::string EndChangeStatement() const override {
    return engine_.EndChangeStatement();
  }

 private:
  // Held by reference, so the engine's dialect must outlive this object.
  const Dialect& engine_;
};

class CodeTreeTest : public test::SchemaTest {
 protected:
  void SetUp() override {
    SchemaTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before `db_` is used.
    if (IsSkipped() || HasFatalFailure()) return;
    db_->Exec(
        "CREATE TABLE T_FAALTERMODE (FID INTEGER PRIMARY KEY, FNumber VARCHAR(80) NOT NULL, "
        "FName VARCHAR(80), FLevel INTEGER NOT NULL, FParentID INTEGER NOT NULL, "
        "FDetail INTEGER NOT NULL, FMode INTEGER)");
    // With this index, two rows ending up with the same code make the write fail instead of
    // passing unnoticed.
    db_->Exec("CREATE UNIQUE INDEX ix_AlterMode_FNumber ON T_FAALTERMODE (FNumber)");
  }

  // Replaces the table's whole content, so each case starts from known rows. The tree must not be
  // empty, or VALUES would be left without a tuple.
  void Load(const std::string& table, const Tree& tree) const {
    // This comparison is case-sensitive: callers have to spell the table "t_FAStatus" here,
    // although Renumber defaults to "t_FaStatus". The other spelling would put an FMode column
    // into the INSERT.
    const bool with_mode = table != "t_FAStatus";
    std::string values;
    for (const auto& [id, row] : tree) {
      values += (values.empty() ? "(" : ", (") + std::to_string(id) + ", " +
                Dialect::QuotedLiteral(row.number) + ", " + std::to_string(row.level) + ", " +
                std::to_string(row.parent_id) + ", " + std::to_string(row.detail) +
                (with_mode ? ", " + std::to_string(row.mode) : "") + ")";
    }
    db_->Exec("DELETE FROM " + table);
    db_->Exec("INSERT INTO " + table + " (FID, FNumber, FLevel, FParentID, FDetail" +
              (with_mode ? ", FMode" : "") + ") VALUES " + values);
  }

  // No ORDER BY is needed, since the map sorts the rows by FID.
  Tree Read(const std::string& table) const {
    auto rows = Recordset::Create();
    rows->Open("SELECT * FROM " + table, db_->Open());
    Tree tree;
    for (; !rows->Eof(); rows->MoveNext()) {
      const Fields fields = rows->GetFields();
      Row row{fields.Item("FNumber").Value().ToText(), fields.Item("FLevel").Value().ToInt32(),
              fields.Item("FParentID").Value().ToInt32(), fields.Item("FDetail").Value().ToInt32()};
      if (fields.Find("FMode")) row.mode = fields.Item("FMode").Value().ToInt32();
      tree.emplace(fields.Item("FID").Value().ToInt32(), row);
    }
    return tree;
  }

  // Runs the change the way the modification does: in a transaction of its
  // own, or with `in_transaction` false on autocommit connections, where a
  // statement that ran before an error would stay.
  void Renumber(const std::string& old_number, const std::string& new_number,
                const std::string& language = "CHS", bool in_transaction = true,
                const std::string& table = "t_FaStatus") const {
    // The language goes into the connection descriptor and from there decides in which language a
    // refused parent or target is described.
    auto parser = std::make_shared<CParse>();
    parser->ParseString(db_->Descriptor(language));
    CDataSource data_source;
    data_source.ParseObject = parser;
    auto renumber = [&] {
      // Without a writer, the overload that takes no dialect is called; otherwise `writer_`
      // supplies the statements.
      if (writer_ == nullptr) {
        CodeTree::RenumberSubtree(data_source, table, old_number, new_number, kSource);
      } else {
        CodeTree::RenumberSubtree(data_source, *writer_, table, old_number, new_number, kSource);
      }
    };
    if (!in_transaction) return renumber();
    RunCall(TransactionAttribute::kRequired, [&](ObjectContext& context) {
      renumber();
      // Reached only when the renumbering returned normally; an exception leaves the lambda before
      // the work is marked complete.
      context.SetComplete();
    });
  }

  // The writers whose results must agree: the engine's own statements
  // (null) and the per-row ones.
  std::vector<const Dialect*> Writers() {
    // Built anew for the engine of the current test. The fixture owns the object, so the returned
    // pointer holds until the next call of Writers() or the end of the test.
    per_row_ = std::make_unique<PerRowRenumbering>(Dialect::ForProduct(db_->Open()->ProductName()));
    return {nullptr, per_row_.get()};
  }

  std::unique_ptr<PerRowRenumbering> per_row_;
  // Null selects the engine's own statements, which is also what tests that never set it use.
  const Dialect* writer_ = nullptr;
};

// Every parent id names a row or is 0, and the leaf flag is 1 exactly for
// the rows that no row names as parent.
void ExpectConsistent(const Tree& tree, const std::string& label) {
  std::map<std::int32_t, int> children;
  for (const auto& [id, row] : tree) {
    EXPECT_TRUE(row.parent_id == 0 || tree.contains(row.parent_id)) << label << " " << row;
    // Top-level rows are counted under key 0, which is no real parent.
    ++children[row.parent_id];
  }
  for (const auto& [id, row] : tree) {
    // Parent id 0 means "no parent", yet it equals this row's FID. Without the exception, the
    // top-level rows would make row 0 look like a parent and its flag of 1 look wrong.
    if (id == 0) continue;
    EXPECT_EQ(row.detail, children.contains(id) ? 0 : 1) << label << " " << row;
  }
}

TEST_P(CodeTreeTest, CarriesTheSubtreeAlong) {
  const struct {
    const char* old_number;
    const char* new_number;
    // Besides the subtree, the old and new parents belong here when their leaf flag flips. Moving
    // "01.05" to "03.01.05" takes the only child from row 5, whose flag becomes 1, and gives row
    // 12 its first, whose flag becomes 0.
    Tree changed;  // every row that differs from kBase afterwards
  } cases[] = {
      {"01.05",
       "02.07",  // same depth
       {{5, {"01", 1, 0, 1}},
        {6, {"02.07", 2, 10, 0}},
        {7, {"02.07.01", 3, 6, 0}},
        {8, {"02.07.01.07", 4, 7, 1}},
        {9, {"02.07.02", 3, 6, 1}},
        {10, {"02", 1, 0, 0}}}},
      {"01.05",
       "03.01.05",  // one level deeper
       {{5, {"01", 1, 0, 1}},
        {6, {"03.01.05", 3, 12, 0}},
        {7, {"03.01.05.01", 4, 6, 0}},
        {8, {"03.01.05.01.07", 5, 7, 1}},
        {9, {"03.01.05.02", 4, 6, 1}},
        {12, {"03.01", 2, 11, 0}}}},
      {"01.05",
       "09",  // to the top
       {{5, {"01", 1, 0, 1}},
        {6, {"09", 1, 0, 0}},
        {7, {"09.01", 2, 6, 0}},
        {8, {"09.01.07", 3, 7, 1}},
        {9, {"09.02", 2, 6, 1}}}},
      {"01.05.02",
       "01.05.01.07.03",  // under a leaf of a sibling's subtree
       {{8, {"01.05.01.07", 4, 7, 0}}, {9, {"01.05.01.07.03", 5, 8, 1}}}},
      {"07.1",
       "02.08",  // stored level 3 for two segments: 07.1.2 has too few dots
       {{10, {"02", 1, 0, 0}},
        {30, {"07", 1, 0, 1}},
        {31, {"02.08", 2, 10, 0}},
        {32, {"02.08.07.1.2", 3, 31, 1}},
        {33, {"02.08.3", 4, 31, 1}}}},
      {"0_", "04", {{13, {"04", 1, 0, 0}}, {14, {"04.1", 2, 13, 1}}}},
      {"a%", "z%", {{15, {"z%", 1, 0, 0}}, {16, {"z%.1", 2, 15, 1}}}},
      {"ab", "ac", {{17, {"ac", 1, 0, 0}}, {18, {"ac.1", 2, 17, 1}}}},
      {"q't", "it's", {{19, {"it's", 1, 0, 0}}, {20, {"it's.1", 2, 19, 1}}}},
      {"[x", "[y", {{21, {"[y", 1, 0, 0}}, {22, {"[y.1", 2, 21, 1}}}},
  };
  for (const Dialect* writer : Writers()) {
    writer_ = writer;
    for (const auto& c : cases) {
      const std::string label =
          std::string(c.old_number) + " -> " + c.new_number + (writer == nullptr ? "" : " per row");
      Load("t_FAStatus", kBase);
      ASSERT_NO_THROW(Renumber(c.old_number, c.new_number)) << label;
      Tree expected = kBase;
      for (const auto& [id, row] : c.changed) expected[id] = row;
      const Tree actual = Read("t_FAStatus");
      for (const auto& [id, row] : expected) {
        // A row that vanished compares as an empty Row, so it is reported as a mismatch instead of
        // throwing from at(). The size check below catches rows that were added.
        EXPECT_EQ(actual.contains(id) ? actual.at(id) : Row{}, row) << label << " FID " << id;
      }
      EXPECT_EQ(actual.size(), expected.size()) << label;
      ExpectConsistent(actual, label);
    }
  }
}

// "01" to "01.01" is refused as a missing parent, since the only row coded "01" is the one being
// moved. "01" to "01.05.03" has an existing parent, "01.05", but that lies in the moved subtree,
// so the other message applies. The table-name refusals read the same in CHS, and a leading digit
// is enough to cause one.
TEST_P(CodeTreeTest, RefusalsChangeNothing) {
  const struct {
    const char* old_number;
    const char* new_number;
    const char* language;
    const char* table;
    std::int32_t number;
    const char* description;
  } cases[] = {
      {"01", "01.01", "CHS", "t_FaStatus", kErrCodeChange, "01.01的父类没有发现！"},
      {"01.05", "04.01", "CHS", "t_FaStatus", kErrCodeChange, "04.01的父类没有发现！"},
      {"01.05", "04.01", "EN", "t_FaStatus", kErrCodeChange, "The parent of 04.01 was not found!"},
      {"01", "01.05.03", "CHS", "t_FaStatus", kErrCodeChange,
       "01.05.03位于该使用状态的下级，不能作为它的新编码！"},
      {"01.05", "01.05.01.09", "EN", "t_FaStatus", kErrCodeChange,
       "01.05.01.09 lies beneath this usage status and cannot be its new number!"},
      {"01.05", "02.07", "CHS", "t_FaStatus;DELETE FROM t_FaStatus", kErrInvalidProcedureCall,
       "The code-tree table name is no plain identifier: t_FaStatus;DELETE FROM t_FaStatus"},
      {"01.05", "02.07", "CHS", "1t", kErrInvalidProcedureCall,
       "The code-tree table name is no plain identifier: 1t"},
  };
  Load("t_FAStatus", kBase);
  for (const auto& c : cases) {
    const std::string label = std::string(c.old_number) + " -> " + c.new_number;
    try {
      // Autocommit is deliberate: with no rollback to hide it, any statement run before the
      // refusal would show in the comparison below.
      Renumber(c.old_number, c.new_number, c.language, /*in_transaction=*/false, c.table);
      ADD_FAILURE() << label << " was not refused";
    } catch (const ComError& error) {
      EXPECT_EQ(error.Number(), c.number) << label;
      EXPECT_EQ(error.Source(), kSource) << label;
      EXPECT_EQ(error.Description(), c.description) << label;
    }
    // Loading once before the loop is enough, because this check proves the table is still kBase
    // for the next case.
    EXPECT_EQ(Read("t_FAStatus"), kBase) << label;
  }
}

TEST_P(CodeTreeTest, NoSubtreeRunsNothing) {
  // A leaf flag planted wrong: any repair would set it back to 1.
  Tree planted = kBase;
  // Row 10, "02", has no children, so its correct flag is 1. "55" names no row, and the call must
  // return without an error and leave this 0 alone, both for a top-level target and for one under
  // "02" itself.
  planted[10].detail = 0;
  Load("t_FAStatus", planted);
  for (const char* new_number : {"56", "02.56"}) {
    ASSERT_NO_THROW(Renumber("55", new_number)) << new_number;
    EXPECT_EQ(Read("t_FAStatus"), planted) << new_number;
  }
}

TEST_P(CodeTreeTest, ModeTableTakesTheNewParentsMode) {
  const Tree modes = {{1, {"A", 1, 0, 0, 3}}, {2, {"A.1", 2, 1, 1, 3}}, {3, {"B", 1, 0, 1, 7}}};
  for (const Dialect* writer : Writers()) {
    writer_ = writer;
    Load("T_FAALTERMODE", modes);
    // The spelling "t_faAlterMode" differs from the created table's, and the mode must still be
    // carried: the whole subtree goes from 3 to 7, the mode of "B".
    Renumber("A", "B.2", "CHS", true, "t_faAlterMode");
    EXPECT_EQ(Read("T_FAALTERMODE"),
              (Tree{{1, {"B.2", 2, 3, 0, 7}}, {2, {"B.2.1", 3, 1, 1, 7}}, {3, {"B", 1, 0, 0, 7}}}));
    // Continues from the rows the first move left, without reloading. At the top there is no
    // parent to take a mode from, so the subtree reads back as mode 0, and "B", childless again,
    // regains its leaf flag.
    Renumber("B.2", "C", "CHS", true, "T_FAALTERMODE");
    EXPECT_EQ(Read("T_FAALTERMODE"),
              (Tree{{1, {"C", 1, 0, 0, 0}}, {2, {"C.1", 2, 1, 1, 0}}, {3, {"B", 1, 0, 1, 7}}}));
  }
}

// The TEST_P cases run only through an instantiation like this one; the plain TEST cases above do
// not depend on it.
FASTATUS_INSTANTIATE_FOR_ENGINES(CodeTreeTest);

}  // namespace
}  // namespace fa
