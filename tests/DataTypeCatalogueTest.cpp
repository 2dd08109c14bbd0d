// The data type catalogue of the data source: its cache rules, its clamping
// and its type texts, on every engine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include <unistd.h>

#include "TestDatabases.h"
#include "ado/BoundCommand.h"
#include "data/CDataSource.h"
#include "runtime/TransactionScope.h"
#include "status/StatusTableLock.h"

namespace fa {
namespace {

using test::Engine;

// Fills t_DataTypeInfo with rows 901 to 906 and asks a CDataSource about them, so each expected
// answer can be traced to one row. Each source is built from a descriptor text, and its DBMS
// Version entry selects which process-wide cache it reads. SetUp gives each test a version not
// used before, which forces a fresh load. The rows have to be in the table before the first
// question, because that question loads the cache and later table changes no longer show, except
// for type 72.
class DataTypeCatalogueTest : public test::SchemaTest {
 protected:
  void SetUp() override {
    SchemaTest::SetUp();
    // A skip or fatal failure inside the base SetUp only returns from that function, so it has to
    // be checked here before db_ is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // Made-up types whose limits show each rule.
    db_->Exec(
        "INSERT INTO t_DataTypeInfo (FDataType, FTypeName, FMaxPrecision, FMinScale, FMaxScale, "
        "FActualType, FBindType, FActualSize) VALUES "
        "(901, 'varchar', 255, NULL, NULL, 200, 200, NULL), "
        "(902, 'numeric() identity', 38, 0, 10, 131, 131, 19), "
        "(903, 'int', NULL, NULL, NULL, 3, 3, NULL), "
        "(904, 'abc(xyz', 255, NULL, NULL, 200, 129, NULL), "
        "(905, 'odd', 20, 6, 4, 131, 5, 8), "
        "(906, 'money', NULL, 2, NULL, 6, 6, NULL)");
    source_ = SourceFor(NextVersion());
  }

  // A data source whose descriptor names its own product version, so its
  // cache starts empty whatever ran before in this process.
  std::unique_ptr<CDataSource> SourceFor(const std::string& version) const {
    auto parser = std::make_shared<CParse>();
    // The braces keep the semicolons of the connection string inside one descriptor entry; the
    // other entries follow after them.
    parser->ParseString("ConnectString={" + db_->ConnectString() +
                        "};LANGUAGE=CHS;DBMS Name=CatalogueTest;DBMS Version=" + version);
    auto source = std::make_unique<CDataSource>();
    source->ParseObject = parser;
    return source;
  }
  static std::string NextVersion() {
    // The process id separates test processes and the counter separates calls within one, so no
    // two sources share a version unless a test passes the same one on purpose.
    static std::atomic<int> counter{0};
    return std::to_string(::getpid()) + "." + std::to_string(counter++);
  }

  std::unique_ptr<CDataSource> source_;
};

TEST_P(DataTypeCatalogueTest, ActualTypeClampsScaleAndRefusesTooPrecise) {
  const struct {
    std::int32_t type, precision, scale_in;
    std::int32_t expected_type, scale_out, size_out, bind_out;
  } cases[] = {
      {901, 80, 0, 200, 0, 80, 200},    // no actual size: the precision
      {901, 255, 0, 200, 0, 255, 200},  // the maximum itself is accepted
      {901, 256, 3, 0, 3, -1, -1},      // one more: 0, nothing changed
      {902, 10, 12, 131, 10, 19, 131},  // above the maximum scale
      {902, 10, -2, 131, 0, 19, 131},   // below the minimum scale
      {905, 10, 5, 131, 6, 8, 5},       // minimum above maximum: the minimum
      {903, 99999, 7, 3, 7, 99999, 3},  // no precision limit
      {906, 4, 0, 6, 2, 4, 6},          // no maximum scale, a minimum still applies
  };
  // Scale goes in and comes out clamped: type 902 allows 0 to 10, so 12 becomes 10 and -2 becomes
  // 0. Type 905 has minimum 6 above maximum 4, and 5 ends as 6, so the minimum has the last word.
  for (const auto& c : cases) {
    std::int32_t scale = c.scale_in;
    // The -1 marks show whether an output was written: 901 at precision 256 exceeds its limit of
    // 255, returns 0 and leaves both at -1.
    std::int32_t size = -1;
    std::int32_t bind = -1;
    EXPECT_EQ(source_->GetActualType(c.type, c.precision, scale, size, bind), c.expected_type)
        << c.type << "/" << c.precision;
    EXPECT_EQ(scale, c.scale_out) << c.type << "/" << c.precision;
    EXPECT_EQ(size, c.size_out) << c.type << "/" << c.precision;
    EXPECT_EQ(bind, c.bind_out) << c.type << "/" << c.precision;
  }
  // Row 904 has actual type 200 but bind type 129, so this answer can only come from the bind
  // column.
  EXPECT_EQ(source_->GetBindType(904), 129);
}

// Sizes go right after the opening parenthesis of the stored name: 902 at 10,0 turns "numeric()
// identity" into "numeric(10,0) identity", and "abc(xyz", which has no closing one, becomes
// "abc(5)xyz". A name without parentheses takes no sizes, so precision, scale and size come back
// as 0. A precision above the maximum gives an empty text and leaves the arguments as they were.
TEST_P(DataTypeCatalogueTest, TypeNamesPlaceSizes) {
  const struct {
    std::int32_t type, precision, scale;
    const char* expected;
    std::int32_t precision_out, scale_out, size_out;
  } cases[] = {
      {901, 80, 0, "varchar(80)", 80, 0, 80}, {902, 10, 0, "numeric(10,0) identity", 10, 0, 19},
      {903, 10, 2, "int", 0, 0, 0},           {904, 5, 0, "abc(5)xyz", 5, 0, 5},
      {906, 5, 0, "money", 0, 0, 0},          {901, 300, 1, "", 300, 1, -1},
  };
  for (const auto& c : cases) {
    std::int32_t precision = c.precision;
    std::int32_t scale = c.scale;
    std::int32_t actual = -1;
    std::int32_t size = -1;
    std::int32_t bind = -1;
    EXPECT_EQ(source_->GetTypeName(c.type, precision, scale, actual, size, bind), c.expected);
    EXPECT_EQ(precision, c.precision_out) << c.expected;
    EXPECT_EQ(scale, c.scale_out) << c.expected;
    EXPECT_EQ(size, c.size_out) << c.expected;
  }
}

TEST_P(DataTypeCatalogueTest, LoadsOnceButReadsType72EveryTime) {
  std::int32_t scale = 0;
  std::int32_t size = 0;
  std::int32_t bind = 0;
  // This request loads the cache while the row still says 200; without it the update below would
  // be picked up by the first load.
  ASSERT_EQ(source_->GetActualType(901, 10, scale, size, bind), 200);
  (void)source_->GetActualType(72, 0, scale, size, bind);
  db_->Exec("UPDATE t_DataTypeInfo SET FActualType = 777 WHERE FDataType IN (72, 901)");
  EXPECT_EQ(source_->GetActualType(901, 10, scale, size, bind), 200) << "served from the cache";
  EXPECT_EQ(source_->GetActualType(72, 0, scale, size, bind), 777) << "read again";
  EXPECT_EQ(SourceFor(NextVersion())->GetActualType(901, 10, scale, size, bind), 777)
      << "another product version has its own cache";
  EXPECT_THROW((void)source_->GetBindType(999), ComError) << "no row: no made-up record";
}

// A load that raises must not mark the version as loaded. The same source asks again once the
// table is back, and has to get the real bind type instead of a remembered failure.
TEST_P(DataTypeCatalogueTest, FailedLoadIsTriedAgain) {
  db_->Exec("ALTER TABLE t_DataTypeInfo RENAME TO t_DataTypeInfoAway");
  EXPECT_THROW((void)source_->GetBindType(901), ComError);
  db_->Exec("ALTER TABLE t_DataTypeInfoAway RENAME TO t_DataTypeInfo");
  EXPECT_EQ(source_->GetBindType(901), 200);
}

TEST_P(DataTypeCatalogueTest, ConcurrentFirstRequestsAllSeeTheWholeCatalogue) {
  const std::string version = NextVersion();
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&, i] {
      // Each thread has its own source but the same version, so all six compete to load one shared
      // cache.
      const auto source = SourceFor(version);
      const std::int32_t type = 901 + i;
      try {
        std::int32_t scale = 0;
        std::int32_t size = 0;
        std::int32_t bind = 0;
        if (source->GetActualType(type, 5, scale, size, bind) == 0 && type != 905) ++wrong;
      } catch (const ComError&) {
        // An exception leaving a thread function would end the whole process, so it is counted as
        // a wrong answer instead.
        ++wrong;
      }
    });
  }
  // The threads hold references to wrong and version, so they have to end before the count is read
  // and those locals go away.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The catalogue loads outside the caller's transaction. In it, the load's
// statement would carry what the transaction holds (a writer's table lock,
// or on SQLite its BEGIN IMMEDIATE) and wait for another writer, which
// could itself be waiting for the load to finish.
TEST_P(DataTypeCatalogueTest, LoadWaitsForNoLockOfTheCallersTransaction) {
  if (GetParam() == Engine::kPostgresOdbc) {
    GTEST_SKIP() << "the driver takes the table lock at once, before anything is loaded";
  }
  std::optional<TransactionScope> holder(std::in_place);
  const auto holding = SourceFor(NextVersion());
  StatusTableLock::Hold(*holding);
  BoundCommand(holding->Connection(), "UPDATE t_FAStatus SET FName = FName WHERE 1 = 0").Run();

  std::promise<std::int32_t> loaded;
  std::thread writer([&] {
    try {
      TransactionScope own;
      const auto source = SourceFor(NextVersion());
      StatusTableLock::Hold(*source);
      loaded.set_value(source->GetBindType(901));
    } catch (...) {
      loaded.set_exception(std::current_exception());
    }
  });
  std::future<std::int32_t> bind_type = loaded.get_future();
  const bool in_time = bind_type.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  EXPECT_TRUE(in_time) << "the load waited for the other writer's lock";
  holder.reset();  // the other writer ends, and lets the load go on if it waits
  writer.join();
  EXPECT_EQ(bind_type.get(), 200);
}

FASTATUS_INSTANTIATE_FOR_ENGINES(DataTypeCatalogueTest);

}  // namespace
}  // namespace fa
