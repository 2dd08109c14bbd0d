// Import on every engine: an export read back gives the same tree, the
// file's order does not matter, a bad row or a failing statement anywhere
// leaves the tables as they were, and a dry run writes nothing.
#include "usecases/StatusImport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "FaultInjectingProvider.h"
#include "TestDatabases.h"
#include "ado/Recordset.h"
#include "ado/SessionPool.h"
#include "status/StatusUpdate.h"
#include "usecases/StatusExport.h"

namespace fa {
namespace {

// Also used as the label in failure messages. The importer is told the format separately.
const char* Extension(StatusFileFormat format) {
  return format == StatusFileFormat::kCsv ? ".csv" : ".json";
}

// A file of the test's own, removed when the object goes.
class ScratchFile {
 public:
  ScratchFile(StatusFileFormat format, const std::string& content)
      : path_((std::filesystem::temp_directory_path() /
               (test::UniqueName("fastatus_import_") + Extension(format)))
                  .string()) {
    // Binary mode keeps the line breaks exactly as the test wrote them, which the tests on CRLF
    // and on line numbers depend on. The temporary stream closes at the end of this statement, so
    // the content is on disk before an import opens it.
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~ScratchFile() { std::filesystem::remove(path_); }
  // A copy would remove the same file a second time, or while the other object still needs it.
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  // Kept as text because the importer's error descriptions are expected to begin with exactly this
  // path.
  std::string path_;
};

// Every column of every status, and the number of log lines: what a refused
// or rolled-back import must leave as it found it.
std::string Tables(const test::TestDatabase& db) {
  // The ids are part of the text, so an import that deleted and recreated a row under a new id
  // would show as a difference. The row with FID 0 is included as well.
  auto rows = Recordset::Create();
  rows->SetCursorLocation(3);
  rows->Open(
      "SELECT FID, FNumber, FName, FLevel, FParentID, FDetail, FWhetherDepr, FShortNumber "
      "FROM t_FAStatus ORDER BY FID",
      db.Open());
  std::string text;
  for (; !rows->Eof(); rows->MoveNext()) {
    for (const Variant& value : rows->CurrentRow()) {
      // Null gets a mark of its own, so that it differs from the empty text.
      text += (value.IsNull() ? "<null>" : value.ToText()) + "|";
    }
    text += "\n";
  }
  return text + "log lines: " + db.Scalar("SELECT COUNT(*) FROM t_OperationLog");
}

std::string Exported(const test::TestDatabase& db, StatusFileFormat format) {
  std::ostringstream out;
  StatusExport::Write(db.Descriptor(), format, out);
  return out.str();
}

// Keeps the order of the codes, so comparing the joined text also checks the order in which the
// outcome lists them.
std::string Joined(const std::vector<std::string>& codes) {
  std::string text;
  for (const std::string& code : codes) text += (text.empty() ? "" : " ") + code;
  return text;
}

class StatusImportTest : public test::SchemaTest {
 protected:
  // Name and flag are Variants so that a test can store null. The row goes through the component,
  // so a parent has to be added before its children.
  std::int32_t Add(const std::string& number, const Variant& name, const Variant& depreciates) {
    PropertyDictionary prop;
    prop.SetValue("FNumber", Variant(number));
    prop.SetValue("FName", name);
    prop.SetValue("FWhetherDepr", depreciates);
    return StatusUpdate().Create(db_->Descriptor(), prop);
  }
  // Runs against the fixture's own database. Tests that import into a second database or through a
  // wrapped provider call StatusImport::Run themselves.
  ImportOutcome Import(const ScratchFile& file, StatusFileFormat format, bool update_names = false,
                       bool dry_run = false) const {
    StatusImport::Options options;
    options.update_names = update_names;
    options.dry_run = dry_run;
    return StatusImport::Run(db_->Descriptor(), file.Path(), format, options);
  }
};

// Names that a spreadsheet or a CSV writer gets wrong: CJK text, quotes,
// commas, both kinds of line break, blanks at either end, a formula, the
// empty text and null; flags 0, 1 and null.
TEST_P(StatusImportTest, ExportImportedIntoAnEmptyDatabaseGivesTheSameTree) {
  Add("01", Variant("在用"), Variant(std::int32_t{1}));
  Add("01.01", Variant("经营用, \"主要\""), Variant(std::int32_t{0}));
  Add("01.01.001", Variant("第一行\n第二行\r\n第三行"), Variant::MakeNull());
  Add("01.02", Variant("  blanks at both ends  "), Variant(std::int32_t{1}));
  Add("02", Variant("=SUM(1,2)"), Variant(std::int32_t{0}));
  Add("02.07", Variant(""), Variant(std::int32_t{1}));
  Add("03", Variant::MakeNull(), Variant(std::int32_t{1}));
  Add("0010", Variant("'quoted' \"\" and ,,"), Variant(std::int32_t{1}));

  for (const StatusFileFormat format : {StatusFileFormat::kCsv, StatusFileFormat::kJson}) {
    const std::string label = Extension(format);
    const std::string exported = Exported(*db_, format);
    const ScratchFile file(format, exported);
    // A new database for each format, so the JSON round does not find the rows of the CSV round
    // and skip them.
    test::TestDatabase copy(GetParam());
    copy.InstallSchema();
    StatusImport::Options options;
    const ImportOutcome outcome =
        StatusImport::Run(copy.Descriptor(), file.Path(), format, options);
    // Codes are listed in text order, not in the order they were added: "0010" precedes "01"
    // because its second character is the smaller one.
    EXPECT_EQ(Joined(outcome.created), "0010 01 01.01 01.01.001 01.02 02 02.07 03") << label;

    // Exporting the copy again and comparing the whole text covers the flags, levels, leaf marks
    // and parents in one check.
    EXPECT_EQ(Exported(copy, format), exported) << label;
    const auto original = test::StatusRows(*db_);
    // Keyed by code, since the same status may have a different id in each database.
    std::map<std::string, std::string> names, copied;
    for (const auto& [id, row] : original) names[row.number] = row.name;
    for (const auto& [id, row] : test::StatusRows(copy)) copied[row.number] = row.name;
    EXPECT_EQ(copied, names) << label;
    // Null and the empty text stay apart.
    for (const char* column : {"FName", "FWhetherDepr"}) {
      // Counted in SQL in both databases, so the check does not depend on how the exporter writes
      // a null.
      const std::string nulls =
          std::string("SELECT COUNT(*) FROM t_FAStatus WHERE ") + column + " IS NULL";
      EXPECT_EQ(copy.Scalar(nulls), db_->Scalar(nulls)) << label << " " << column;
    }
    test::ExpectConsistentTree(test::StatusRows(copy), label);
  }
}

TEST_P(StatusImportTest, ChildrenBeforeTheirParentsStillImport) {
  // 02 is in the table beforehand, so 02.05 finds its parent there, while 01.01.01 and 01.01 have
  // parents that come later in the file.
  Add("02", Variant("在表中"), Variant(std::int32_t{1}));
  const struct {
    StatusFileFormat format;
    const char* content;
  } cases[] = {
      {StatusFileFormat::kCsv,
       "FNumber,FName,FWhetherDepr\n01.01.01,c,1\n02.05,under 02,0\n01.01,b,1\n01,a,1\n"},
      {StatusFileFormat::kJson,
       "[{\"FNumber\":\"01.01.01\",\"FName\":\"c\",\"FWhetherDepr\":1},\n"
       "{\"FNumber\":\"02.05\",\"FName\":\"under 02\",\"FWhetherDepr\":0},\n"
       "{\"FNumber\":\"01.01\",\"FName\":\"b\",\"FWhetherDepr\":1},\n"
       "{\"FNumber\":\"01\",\"FName\":\"a\",\"FWhetherDepr\":1}]"},
  };
  for (const auto& c : cases) {
    const std::string label = Extension(c.format);
    const ScratchFile file(c.format, c.content);
    const ImportOutcome outcome = Import(file, c.format);
    // The outcome lists parents first, whatever the order of the file.
    EXPECT_EQ(Joined(outcome.created), "01 01.01 01.01.01 02.05") << label;
    test::ExpectConsistentTree(test::StatusRows(*db_), label);
    EXPECT_EQ(db_->Scalar("SELECT FDetail FROM t_FAStatus WHERE FNumber = '02'"), "0") << label;
    // Children go before their parents, and through the component rather than plain SQL, which
    // leaves the table with just 02 for the next format.
    for (const char* code : {"01.01.01", "01.01", "01", "02.05"}) {
      StatusUpdate().Delete(db_->Descriptor(),
                            std::stoi(db_->Scalar(std::string("SELECT FID FROM t_FAStatus WHERE "
                                                              "FNumber = '") +
                                                  code + "'")));
    }
  }
}

// Files that did not come from export: from a spreadsheet (no byte order
// mark, CRLF, plain codes, columns in another order and case, more columns)
// or from another program (JSON keys in lower case, as PostgreSQL reports
// the columns, values of other types that convert).
TEST_P(StatusImportTest, ReadsFilesWrittenByOtherPrograms) {
  // Both files describe the same two statuses. In the CSV the flag " 0 " converts despite its
  // blanks, and the code written as the formula ="01.007" is read as 01.007. In the JSON the flag
  // is once the text "1" and once false, which must be stored as 0. The extra column and key are
  // ignored.
  const struct {
    StatusFileFormat format;
    const char* content;
  } cases[] = {
      {StatusFileFormat::kCsv,
       "fwhetherdepr,Note,FNAME,fnumber\r\n1,x,Top,01\r\n 0 ,,\"Child, "
       "\"\"one\"\"\",\"=\"\"01.007\"\"\"\r\n"},
      {StatusFileFormat::kJson,
       "[{\"fnumber\":\"01\",\"fname\":\"Top\",\"fwhetherdepr\":\"1\",\"extra\":{\"a\":[1]}},"
       "{\"fname\":\"Child, \\\"one\\\"\",\"fnumber\":\"01.007\",\"fwhetherdepr\":false}]"},
  };
  for (const auto& c : cases) {
    const std::string label = Extension(c.format);
    const ScratchFile file(c.format, c.content);
    EXPECT_EQ(Joined(Import(file, c.format).created), "01 01.007") << label;
    EXPECT_EQ(db_->Scalar("SELECT FName FROM t_FAStatus WHERE FNumber = '01.007'"),
              "Child, \"one\"")
        << label;
    EXPECT_EQ(db_->Scalar("SELECT FWhetherDepr FROM t_FAStatus WHERE FNumber = '01.007'"), "0")
        << label;
    // Empties the tree for the next format in one statement, keeping the row with FID 0.
    db_->Exec("DELETE FROM t_FAStatus WHERE FID <> 0");
  }
}

// Each bad row, after good ones, named by the line it starts on; nothing of
// the good rows is written either.
TEST_P(StatusImportTest, BadRowNamesItsLineAndWritesNothing) {
  Add("05", Variant("在表中"), Variant(std::int32_t{1}));
  const std::string header = "FNumber,FName,FWhetherDepr\n";
  const std::string good = header + "01,a,1\n\"01.01\",\"two\nlines\",1\n";  // lines 2 to 4
  std::string long_chinese;
  for (int i = 0; i < 80; ++i) long_chinese += "用";
  const struct {
    StatusFileFormat format;
    std::string content;
    int line;
    // A row can be wrong in more than one way, and then the order of the checks matters. The code
    // 02 followed by a 41-digit segment also has no parent, yet the expected reason is its length.
    const char* reason;
  } cases[] = {
      {StatusFileFormat::kCsv, good + ",no code,1\n", 5, "no code"},
      {StatusFileFormat::kCsv, good + "\"  \",blank code,1\n", 5, "no code"},
      {StatusFileFormat::kCsv, good + "02," + long_chinese + ",1\n03," + long_chinese + "用,1\n", 6,
       "the name is 81 characters long; the column holds 80"},
      {StatusFileFormat::kCsv, good + "02." + std::string(41, '9') + ",x,1\n", 5,
       "last segment is 41 characters long"},
      {StatusFileFormat::kCsv, good + "\n\n07.01,orphan,1\n", 7,
       "the parent code '07' of the code '07.01' is neither in the table nor in the file"},
      {StatusFileFormat::kCsv, good + "02,x,yes\n", 5,
       "FWhetherDepr 'yes' does not convert to a whole number"},
      {StatusFileFormat::kCsv, good + "02,x,99999999999\n", 5, "does not convert"},
      {StatusFileFormat::kCsv, good + "02,x,1\n\"02\",again,0\n", 6,
       "the code '02' is in the file twice (first on line 5)"},
      {StatusFileFormat::kCsv, good + "02,\xB2\xE2\xCA\xD4,1\n", 5, "the name is not UTF-8 text"},
      {StatusFileFormat::kCsv, good + "02,x\n", 5,
       "the row has 2 fields where the header row has 3"},
      {StatusFileFormat::kCsv, good + "02,a\"b,1\n", 5, "not CSV"},
      {StatusFileFormat::kCsv, good + "02,\"never closed\n,1\n", 5, "not CSV"},
      {StatusFileFormat::kCsv, "FNumber,FName\r\n01,a\r\n", 1, "FWhetherDepr is missing"},
      {StatusFileFormat::kCsv, "", 1, "no header row"},
      {StatusFileFormat::kJson, "[{\"FNumber\":\"01\",\"FName\":\"a\"},\n\n{\"FName\":\"b\"}]", 3,
       "no code"},
      {StatusFileFormat::kJson, "[\n{\"FNumber\":\"01\"},\n{\"FNumber\":2,\"FName\":\"b\"}]", 3,
       "FNumber is a number, not a text"},
      {StatusFileFormat::kJson, "[\n{\"FNumber\":\"07.01\",\n\"FName\":\"b\"}]", 2,
       "the parent code '07'"},
      {StatusFileFormat::kJson, "[\n{\"FNumber\":\"01\",\"FWhetherDepr\":\"x\"}]", 2,
       "FWhetherDepr 'x' does not convert to a whole number"},
      {StatusFileFormat::kJson, "[\n{\"FNumber\":\"01\"},\n{\"FNumber\":\"01\"}]", 3,
       "the code '01' is in the file twice (first on line 2)"},
      {StatusFileFormat::kJson, "[\n{\"FNumber\":\"01\"},\n{\"FNumber\" \"02\"}]", 3, "not JSON"},
      {StatusFileFormat::kJson, "{\"FNumber\":\"01\"}", 1, "a JSON array of statuses"},
  };
  // Taken once for all the cases, since each of them must leave the tables exactly like this.
  const std::string before = Tables(*db_);
  for (const auto& c : cases) {
    const ScratchFile file(c.format, c.content);
    const std::string label = c.content;
    try {
      Import(file, c.format);
      ADD_FAILURE() << "accepted: " << label;
    } catch (const ComError& error) {
      EXPECT_EQ(error.Number(), kErrInvalidProcedureCall) << label;
      EXPECT_EQ(error.Source(), "StatusImport") << label;
      // The place must come first in the description; the reason may stand anywhere after it.
      const std::string where = file.Path() + ":" + std::to_string(c.line) + ": ";
      EXPECT_TRUE(error.Description().starts_with(where))
          << label << "\nexpected " << where << "\n got " << error.Description();
      EXPECT_NE(error.Description().find(c.reason), std::string::npos)
          << label << "\n got " << error.Description();
    }
    // Placed after the catch, so the tables are compared even when a bad file was wrongly
    // accepted.
    EXPECT_EQ(Tables(*db_), before) << label;
  }
}

// A refusal of the component's own, after rows already created: the error
// keeps its number, source and description, names the row, and the rows
// before it are gone too.
TEST_P(StatusImportTest, ComponentRefusalNamesTheRowAndWritesNothing) {
  Add("05", Variant("used by a card"), Variant(std::int32_t{1}));
  // A card that uses 05 makes the component refuse any status created under it.
  db_->Exec("INSERT INTO T_FaCard (FStatusId) SELECT FID FROM t_FAStatus WHERE FNumber = '05'");
  const std::string before = Tables(*db_);
  const ScratchFile file(StatusFileFormat::kCsv,
                         "FNumber,FName,FWhetherDepr\n01,a,1\n05.01,under a used status,1\n");
  try {
    Import(file, StatusFileFormat::kCsv);
    ADD_FAILURE() << "a status under one that a card uses must be refused";
  } catch (const ComError& error) {
    EXPECT_EQ(error.Number(), kErrInvalidProcedureCall);
    // The source remains the component's, where the importer's own checks report "StatusImport".
    EXPECT_EQ(error.Source(), "OrvFa.StatusUpdate.Create");
    EXPECT_EQ(error.Description(), file.Path() + ":3: 此使用状态类别在卡片基本信息表中被使用");
  }
  EXPECT_EQ(Tables(*db_), before);

  // The access right applies as to any caller: a user who may only read.
  db_->Exec("UPDATE t_AccessRight SET FRights = 2097152");
  const ScratchFile plain(StatusFileFormat::kCsv, "FNumber,FName,FWhetherDepr\n01,a,1\n");
  try {
    Import(plain, StatusFileFormat::kCsv);
    ADD_FAILURE() << "a reader may not create";
  } catch (const ComError& error) {
    EXPECT_TRUE(error.Description().starts_with(plain.Path() + ":2: ")) << error.Description();
  }
  // Tables() reads with plain SQL, so the changed rights do not affect it.
  EXPECT_EQ(Tables(*db_), before);
}

// An unquoted field keeps its spaces, as a spreadsheet keeps them; a code
// that breaks the rule of codes is refused by its line.
TEST_P(StatusImportTest, CsvFieldsKeepTheirSpacesAndMalformedCodesAreRefused) {
  const ScratchFile file(StatusFileFormat::kCsv,
                         "FNumber,FName,FWhetherDepr\n01, leading,1\n02,trailing ,0\n");
  EXPECT_EQ(Joined(Import(file, StatusFileFormat::kCsv).created), "01 02");
  // The blanks belong to the names and must reach the table untrimmed.
  EXPECT_EQ(db_->Scalar("SELECT FName FROM t_FAStatus WHERE FNumber = '01'"), " leading");
  EXPECT_EQ(db_->Scalar("SELECT FName FROM t_FAStatus WHERE FNumber = '02'"), "trailing ");

  const std::string before = Tables(*db_);
  // "03 " must be neither trimmed, which would make it a duplicate of 03, nor stored as it is. It
  // differs from the code of blanks alone in the test of bad rows, which counts as no code at all.
  const ScratchFile malformed(StatusFileFormat::kCsv,
                              "FNumber,FName,FWhetherDepr\n03,a,1\n03 ,b,1\n");
  try {
    Import(malformed, StatusFileFormat::kCsv);
    ADD_FAILURE() << "a code ending in a space must be refused";
  } catch (const ComError& error) {
    EXPECT_EQ(error.Number(), kErrMalformedCode);
    EXPECT_TRUE(error.Description().starts_with(malformed.Path() + ":3: 编码格式不正确：'03 '"))
        << error.Description();
  }
  EXPECT_EQ(Tables(*db_), before);
}

TEST_P(StatusImportTest, SkipsExistingCodesOrRenamesThemWithUpdateNames) {
  Add("01", Variant("old"), Variant(std::int32_t{1}));
  Add("02", Variant("same"), Variant(std::int32_t{1}));
  // The flags for 01 and 02 differ from the stored 1 on purpose, so that an import which touched
  // more than the name would be noticed.
  const ScratchFile file(StatusFileFormat::kCsv,
                         "FNumber,FName,FWhetherDepr\n01,new,0\n02,same,0\n03,added,1\n");
  const std::string logs = db_->Scalar("SELECT COUNT(*) FROM t_OperationLog");

  // Without update_names a code that exists is skipped even though the file has another name for
  // it.
  const ImportOutcome kept = Import(file, StatusFileFormat::kCsv);
  EXPECT_EQ(Joined(kept.created), "03");
  EXPECT_EQ(Joined(kept.skipped), "01 02");
  EXPECT_EQ(Joined(kept.renamed), "");
  EXPECT_EQ(db_->Scalar("SELECT FName FROM t_FAStatus WHERE FNumber = '01'"), "old");
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM t_OperationLog"), std::to_string(std::stoi(logs) + 1))
      << "one entry for the one creation";

  // The same file again: 03 now exists from the first run and is skipped, and 01 is the one row
  // whose name differs.
  const ImportOutcome renamed = Import(file, StatusFileFormat::kCsv, /*update_names=*/true);
  EXPECT_EQ(Joined(renamed.created), "");
  EXPECT_EQ(Joined(renamed.skipped), "02 03") << "the same name is no rename";
  EXPECT_EQ(Joined(renamed.renamed), "01");
  EXPECT_EQ(db_->Scalar("SELECT FName FROM t_FAStatus WHERE FNumber = '01'"), "new");
  EXPECT_EQ(db_->Scalar("SELECT FWhetherDepr FROM t_FAStatus WHERE FNumber = '01'"), "1")
      << "a rename changes the name only";
  // Still counted from before the first run: one entry for creating 03 and one for renaming 01.
  // Skipped rows add none.
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM t_OperationLog"), std::to_string(std::stoi(logs) + 2))
      << "the rename is logged as an update";
}

TEST_P(StatusImportTest, DryRunReportsWhatItWouldDoAndWritesNothing) {
  Add("01", Variant("old"), Variant(std::int32_t{1}));
  Add("02", Variant("same"), Variant(std::int32_t{1}));
  const std::string before = Tables(*db_);
  // The file holds one row for each outcome: a child to create, a name to change and a name that
  // is the same already.
  const ScratchFile file(StatusFileFormat::kCsv,
                         "FNumber,FName,FWhetherDepr\n01.01,new child,1\n01,new,0\n02,same,0\n");
  const ImportOutcome outcome =
      Import(file, StatusFileFormat::kCsv, /*update_names=*/true, /*dry_run=*/true);
  EXPECT_EQ(Joined(outcome.created), "01.01");
  EXPECT_EQ(Joined(outcome.skipped), "02");
  EXPECT_EQ(Joined(outcome.renamed), "01");
  // The text includes the count of log lines, so a dry run may not log anything either.
  EXPECT_EQ(Tables(*db_), before);
  // Nothing was left open: the real import goes through.
  EXPECT_EQ(Joined(Import(file, StatusFileFormat::kCsv).created), "01.01");
}

// Every statement of an import failing in turn, through a provider wrapped
// around the real one: the import raises and the tables are as before, or,
// where the failure is the log entry's (which never fails a change), the
// whole file is in.
TEST_P(StatusImportTest, FailureAtAnyStatementWritesNothing) {
  test::FaultInjectingProvider faulty;
  std::string faulty_dsn = db_->Descriptor();
  faulty_dsn.replace(faulty_dsn.find(db_->ConnectString()), db_->ConnectString().size(),
                     faulty.Wrap(db_->ConnectString()));
  Add("01", Variant("in the table"), Variant(std::int32_t{1}));
  const ScratchFile file(StatusFileFormat::kCsv,
                         "FNumber,FName,FWhetherDepr\n02.01,b,1\n01.01,a,1\n02,c,0\n");
  const auto import = [&] {
    StatusImport::Run(faulty_dsn, file.Path(), StatusFileFormat::kCsv, {});
  };
  const auto undo = [&] {
    for (const char* code : {"01.01", "02.01", "02"}) {
      db_->Exec(std::string("DELETE FROM t_FAStatus WHERE FNumber = '") + code + "'");
    }
    db_->Exec("UPDATE t_FAStatus SET FDetail = 1 WHERE FNumber = '01'");
  };

  // A first import asks what a process asks once per database, so that it
  // is no fault point; the statements of the second are.
  ASSERT_NO_THROW(import());
  undo();
  SessionPool::Instance().Clear();
  faulty.Disarm();
  ASSERT_NO_THROW(import());
  const std::vector<std::string> statements = faulty.StatementTexts();
  undo();
  const int n = static_cast<int>(statements.size());
  ASSERT_GT(n, 9);
  for (int k = 1; k <= n; ++k) {
    const std::string before = Tables(*db_);
    const std::string when = "statement " + std::to_string(k) + " of " + std::to_string(n) +
                             " failing: " + statements[k - 1];
    SessionPool::Instance().Clear();
    faulty.ArmFailure(k, k % 2 == 1 ? "08S01" : "40001");
    bool failed = false;
    try {
      import();
    } catch (const ComError& error) {
      failed = true;
      EXPECT_FALSE(error.SqlState().empty()) << when << ": " << error.Description();
    }
    ASSERT_TRUE(faulty.Fired()) << when;
    faulty.Disarm();
    if (failed) {
      EXPECT_EQ(Tables(*db_), before) << when;
    } else {
      EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM t_FAStatus WHERE FID <> 0"), "4") << when;
      undo();
    }
  }
  SessionPool::Instance().Clear();
}

FASTATUS_INSTANTIATE_FOR_ENGINES(StatusImportTest);

}  // namespace
}  // namespace fa
