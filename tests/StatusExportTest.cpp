// Export on every engine: the exact CSV and JSON it writes, and a file that
// is replaced only by a whole export.
#include "usecases/StatusExport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestDatabases.h"
#include "status/StatusUpdate.h"

namespace fa {
namespace {

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class StatusExportTest : public test::SchemaTest {
 protected:
  void Add(const std::string& number, const Variant& name, const Variant& depreciates) const {
    PropertyDictionary prop;
    prop.SetValue("FNumber", Variant(number));
    prop.SetValue("FName", name);
    prop.SetValue("FWhetherDepr", depreciates);
    StatusUpdate().Create(db_->Descriptor(), prop);
  }
  // A small tree holding each kind of value the writers treat apart.
  void AddTree() const {
    Add("01", Variant("在用"), Variant(std::int32_t{1}));
    Add("01.002", Variant("a \"b\", c\nd"), Variant(std::int32_t{0}));
    Add("02", Variant("=1+1"), Variant::MakeNull());
    Add("03", Variant(""), Variant(std::int32_t{1}));
    Add("04", Variant::MakeNull(), Variant(std::int32_t{1}));
  }
  std::string Written(StatusFileFormat format) const {
    std::ostringstream out;
    StatusExport::Write(db_->Descriptor(), format, out);
    return out.str();
  }
};

// Codes as text formulas, a name that would run as a formula shown as text,
// null as an empty field without quotes and the empty name as "".
TEST_P(StatusExportTest, WritesCsvThatASpreadsheetReadsAsText) {
  AddTree();
  EXPECT_EQ(Written(StatusFileFormat::kCsv),
            "\xEF\xBB\xBF"
            "FNumber,FName,FWhetherDepr,FLevel,FDetail,ParentNumber\r\n"
            "\"=\"\"01\"\"\",\"在用\",1,1,0,\r\n"
            "\"=\"\"01.002\"\"\",\"a \"\"b\"\", c\nd\",0,2,1,\"=\"\"01\"\"\"\r\n"
            "\"=\"\"02\"\"\",\"=\"\"=1+1\"\"\",,1,1,\r\n"
            "\"=\"\"03\"\"\",\"\",1,1,1,\r\n"
            "\"=\"\"04\"\"\",,1,1,1,\r\n");
}

TEST_P(StatusExportTest, WritesJsonOneStatusALine) {
  AddTree();
  EXPECT_EQ(Written(StatusFileFormat::kJson),
            "[\n"
            "{\"FNumber\":\"01\",\"FName\":\"在用\",\"FWhetherDepr\":1,\"FLevel\":1,\"FDetail\":0,"
            "\"ParentNumber\":null},\n"
            "{\"FNumber\":\"01.002\",\"FName\":\"a \\\"b\\\", c\\nd\",\"FWhetherDepr\":0,"
            "\"FLevel\":2,\"FDetail\":1,\"ParentNumber\":\"01\"},\n"
            "{\"FNumber\":\"02\",\"FName\":\"=1+1\",\"FWhetherDepr\":null,\"FLevel\":1,"
            "\"FDetail\":1,\"ParentNumber\":null},\n"
            "{\"FNumber\":\"03\",\"FName\":\"\",\"FWhetherDepr\":1,\"FLevel\":1,\"FDetail\":1,"
            "\"ParentNumber\":null},\n"
            "{\"FNumber\":\"04\",\"FName\":null,\"FWhetherDepr\":1,\"FLevel\":1,\"FDetail\":1,"
            "\"ParentNumber\":null}\n"
            "]\n");
}

TEST_P(StatusExportTest, EmptyTableGivesTheHeaderOrAnEmptyArray) {
  EXPECT_EQ(Written(StatusFileFormat::kCsv),
            "\xEF\xBB\xBF"
            "FNumber,FName,FWhetherDepr,FLevel,FDetail,ParentNumber\r\n");
  EXPECT_EQ(Written(StatusFileFormat::kJson), "[\n]\n");
}

// A failing export leaves the old file and no other; a whole one replaces it.
TEST_P(StatusExportTest, FileIsReplacedOnlyByAWholeExport) {
  AddTree();
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / test::UniqueName("fastatus_export_");
  std::filesystem::create_directory(folder);
  const std::filesystem::path path = folder / "statuses.csv";
  std::ofstream(path) << "the previous export";

  db_->Exec("DELETE FROM t_AccessRight");  // no right to read: GetList refuses
  EXPECT_THROW(StatusExport::WriteFile(db_->Descriptor(), StatusFileFormat::kCsv, path.string()),
               ComError);
  EXPECT_EQ(FileText(path), "the previous export");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
      << "the new file is removed";

  db_->InstallSchema();  // the seed rights again
  EXPECT_EQ(StatusExport::WriteFile(db_->Descriptor(), StatusFileFormat::kCsv, path.string()), 5u);
  EXPECT_EQ(FileText(path), Written(StatusFileFormat::kCsv));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

  EXPECT_THROW(StatusExport::WriteFile(db_->Descriptor(), StatusFileFormat::kCsv,
                                       (folder / "no such folder" / "x.csv").string()),
               ComError);
  std::filesystem::remove_all(folder);
}

FASTATUS_INSTANTIATE_FOR_ENGINES(StatusExportTest);

}  // namespace
}  // namespace fa
