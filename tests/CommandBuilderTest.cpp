// The table writer: its value checks, and its statements on every engine.
#include "data/CommandBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "TestDatabases.h"
#include "ado/AdoConstants.h"
#include "ado/BoundCommand.h"
#include "components/DefaultComponents.h"
#include "data/CParse.h"
#include "data/FieldChecks.h"
#include "runtime/TransactionScope.h"

namespace fa {
namespace {

using test::Engine;

// Expected both when the check is called directly and when ExecInsert runs it, so the builder has
// to let these errors through with their source unchanged.
constexpr const char* kCheckVariant = "OrvGL.Globals.CheckVariant";

// The error that `action` raises; nothing when it raises none.
std::optional<ComError> ErrorOf(const std::function<void()>& action) {
  // Catches ComError alone; another kind of exception passes through and gtest fails the test with
  // it.
  try {
    action();
  } catch (const ComError& error) {
    return error;
  }
  return std::nullopt;
}

// The order of the entries does not decide the order in a statement: the builder takes that from
// the field descriptions.
std::shared_ptr<PropertyDictionary> Values(
    std::initializer_list<std::pair<std::string, Variant>> entries) {
  auto values = PropertyDictionary::Create();
  for (const auto& [key, value] : entries) values->SetValue(key, value);
  return values;
}

// `times` counts pieces, not bytes: 80 times "状" is 80 characters but 240 bytes in UTF-8, which is
// what the size tests rely on. Zero or less gives an empty text.
std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Runs the check on one value per row. On success the value is converted in place, so "12" for
// VT_I4 comes back as the integer 12; on failure it keeps its old content. The limit applies to
// the converted form: 123456 is refused at size 5 because its text has six digits.
TEST(CheckVariant, ConvertsOrRaisesAsTheColumnNeeds) {
  // Distinct from the empty `Variant()` in the table, which the check turns into null.
  const Variant null = Variant::MakeNull();
  const struct {
    const char* what;
    Variant input;
    VarType target;
    // Counts characters for text and bytes for byte arrays. For text, zero or a negative number
    // means no limit.
    std::int32_t size;
    // Refuses null, empty text and an empty byte array alike. Without it, empty text passes
    // unchanged while an empty byte array becomes null.
    bool required;
    Variant expected;  // when no error
    // Zero marks a row that must succeed; `expected` is compared only then.
    std::int32_t error;
    std::string description;
  } cases[] = {
      {"text to integer", "12", VT_I4, 0, false, std::int32_t{12}, 0, ""},
      {"no number", "abc", VT_I4, 0, false, {}, kErrValueTypeMismatch, "Variable ='FName'"},
      {"beyond 32 bits", "99999999999", VT_I4, 0, true, {}, kErrValueOverflow, "Variable ='FName'"},
      {"number to text", std::int32_t{12345}, VT_BSTR, 5, false, "12345", 0, ""},
      {"number too long as text",
       std::int32_t{123456},
       VT_BSTR,
       5,
       false,
       {},
       kErrValueTooLong,
       "Variable ='FName' Value = 123456"},
      {"characters, not bytes", "使用中", VT_BSTR, 3, true, "使用中", 0, ""},
      {"one character more",
       "使用中的",
       VT_BSTR,
       3,
       false,
       {},
       kErrValueTooLong,
       "Variable ='FName' Value = 使用中的"},
      {"size 0: no limit", Repeat("x", 300), VT_BSTR, 0, false, Repeat("x", 300), 0, ""},
      {"negative size: no limit", Repeat("x", 300), VT_BSTR, -1, false, Repeat("x", 300), 0, ""},
      {"empty text stays text", "", VT_BSTR, 10, false, "", 0, ""},
      {"empty text required", "", VT_BSTR, 10, true, {}, kErrValueRequired, "Variable ='FName'"},
      {"null stays null", null, VT_I4, 0, false, null, 0, ""},
      {"empty becomes null", Variant(), VT_BSTR, 0, false, null, 0, ""},
      {"null required", null, VT_I4, 0, true, {}, kErrValueRequired, "Variable ='FName'"},
      {"bytes within size", ByteArray{1, 2}, kByteArrayVarType, 2, true, ByteArray{1, 2}, 0, ""},
      {"too many bytes",
       ByteArray{0x0a, 0xff, 0x01},
       kByteArrayVarType,
       2,
       false,
       {},
       kErrValueTooLong,
       "Variable ='FName' Value = 0aff01"},
      {"no bytes", ByteArray{}, kByteArrayVarType, 0, false, null, 0, ""},
      {"no bytes required",
       ByteArray{},
       kByteArrayVarType,
       0,
       true,
       {},
       kErrValueRequired,
       "Variable ='FName'"},
      {"type without variant type", std::int32_t{5}, VT_EMPTY, 0, false, std::int32_t{5}, 0, ""},
  };
  for (const auto& c : cases) {
    // The check writes to its argument, so it gets a copy; `c.input` stays as the reference for
    // the unchanged-value test below.
    Variant value = c.input;
    const auto error = ErrorOf([&] { CheckVariant("FName", value, c.target, c.size, c.required); });
    if (c.error == 0) {
      // gtest evaluates the streamed message only when the expectation fails, that is when `error`
      // holds a value, so the dereference is valid.
      EXPECT_FALSE(error.has_value()) << c.what << ": " << error->Description();
      EXPECT_EQ(value, c.expected) << c.what;
      continue;
    }
    // ASSERT rather than EXPECT, because the lines below dereference `error`.
    ASSERT_TRUE(error.has_value()) << c.what;
    EXPECT_EQ(error->Number(), c.error) << c.what;
    EXPECT_EQ(error->Source(), kCheckVariant) << c.what;
    EXPECT_EQ(error->Description(), c.description) << c.what;
    EXPECT_EQ(value, c.input) << c.what << ": a failed check leaves the value";
  }
}

// Neighbouring numbers may map differently, such as 202 to VT_BSTR but 203 to VT_EMPTY. A type
// that gives VT_EMPTY gets no conversion: the last row of the CheckVariant table shows that such a
// value passes as it is.
TEST(GetVariantType, MapsEveryAdoTypeOfTheTable) {
  const struct {
    std::vector<std::int32_t> ado_types;
    VarType expected;
  } cases[] = {
      {{2}, VT_I2},
      {{3}, VT_I4},
      {{4}, VT_R4},
      {{5}, VT_R8},
      {{6}, VT_CY},
      {{7, 133, 134, 135}, VT_DATE},
      {{11}, VT_BOOL},
      {{14, 20, 72, 129, 131, 200, 201, 202}, VT_BSTR},
      {{16}, VT_UI1},
      {{128, 204, 205}, kByteArrayVarType},
      {{0, 17, 130, 203, -1}, VT_EMPTY},
  };
  for (const auto& c : cases) {
    for (const std::int32_t type : c.ado_types) EXPECT_EQ(GetVariantType(type), c.expected) << type;
  }
}

// Gives each test a database with the schema, through the base class, and a data source that
// describes it. The tests build their CommandBuilder from `source_` and use `db_` to prepare rows
// and to read back what was really written, independent of what the builder reports.
class CommandBuilderTest : public test::SchemaTest {
 protected:
  void SetUp() override {
    SchemaTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function only, so it must be
    // tested here before `db_` is used.
    if (IsSkipped() || HasFatalFailure()) return;
    auto parser = std::make_shared<CParse>();
    parser->ParseString(db_->Descriptor());
    source_.ParseObject = parser;
  }

  // A builder over t_FAStatus with the fields of the usage-status writer,
  // on a new connection of the data source.
  std::unique_ptr<CommandBuilder> StatusBuilder(const std::shared_ptr<PropertyDictionary>& values) {
    // The data source has to be in place before Create, which connects through it when it gets no
    // connection of its own. The descriptions follow, since the statements are made from them.
    auto builder = std::make_unique<CommandBuilder>();
    builder->InitClassDataEnv(source_);
    builder->Create("T_FAStatus", values);
    DescribeStatusFields(*builder);
    return builder;
  }

  // The order and spelling here decide the statement texts the tests compare: a column appears as
  // `Flevel` even if the caller's key is `FLEVEL`. Changing a line means changing those texts. No
  // field is required, and the text sizes count characters.
  static void DescribeStatusFields(CommandBuilder& builder) {
    builder.DescribField("FNumber", ado::adVarChar, 80, false);
    builder.DescribField("FName", ado::adVarChar, 80, false);
    builder.DescribField("Flevel", ado::adInteger, 0, false);
    builder.DescribField("FParentid", ado::adInteger, 0, false);
    builder.DescribField("FDetail", ado::adInteger, 0, false);
    builder.DescribField("FWhetherDepr", ado::adInteger, 0, false);
    builder.DescribField("Fshortnumber", ado::adVarChar, 40, false);
  }

  // Both arguments go into the SQL text as they stand, so pass a plain column name and a code
  // without quotes. The result is text, also for number columns.
  [[nodiscard]] std::string StatusColumn(const std::string& column,
                                         const std::string& number) const {
    return db_->Scalar("SELECT " + column + " FROM t_FAStatus WHERE FNumber='" + number + "'");
  }
  [[nodiscard]] std::string StatusCount() const {
    return db_->Scalar("SELECT COUNT(*) FROM t_FAStatus");
  }

  // Filled in by SetUp and handed to each builder through InitClassDataEnv.
  CDataSource source_;
};

// Inserts the same values over three kinds of connection and expects the same statement and row
// from each. Every case has its own code, so the rows can be told apart and the final count must
// be 3.
TEST_P(CommandBuilderTest, InsertWritesPresentFieldsOnEveryKindOfConnection) {
  enum class Via { kDataSource, kObject, kString };
  const struct {
    Via via;
    const char* number;
  } cases[] = {{Via::kDataSource, "01"}, {Via::kObject, "02"}, {Via::kString, "03"}};
  for (const auto& c : cases) {
    // Keys in other spellings than the descriptions; one names no field.
    const auto given = Values({{"fnumber", c.number},
                               {"FName", "使用中"},
                               {"FLEVEL", "2"},
                               {"FShortNumber", std::int32_t{42}},
                               {"FOther", "never written"}});
    CommandBuilder builder;
    builder.InitClassDataEnv(source_);
    // With two arguments Create connects through the data source; the third may be an open
    // connection or a connection string.
    if (c.via == Via::kDataSource) builder.Create("T_FAStatus", given);
    if (c.via == Via::kObject) builder.Create("T_FAStatus", given, db_->Open());
    if (c.via == Via::kString) builder.Create("T_FAStatus", given, db_->ConnectString());
    DescribeStatusFields(builder);
    // A value other than 0, so that the 0 found after the insert shows that ExecInsert changed it.
    builder.SetCommandTimeout(45);

    ASSERT_TRUE(builder.ExecInsert()) << c.number;
    // Column names come from the descriptions and not from the keys. FOther is missing because no
    // description names it, and FParentid, FDetail and FWhetherDepr because no value was given.
    EXPECT_EQ(builder.StatementText(),
              "INSERT INTO T_FAStatus (FNumber,FName,Flevel,Fshortnumber) VALUES (?,?,?,?)");
    EXPECT_EQ(builder.RowsAffected, 1);
    EXPECT_EQ(builder.CommandTimeout(), 0) << "the plain statements lift the time limit";
    // The check converts inside the builder's dictionary: the text "2" has become the integer 2
    // there, while the dictionary passed to Create still holds the text.
    EXPECT_EQ(builder.Fields->Value("Flevel"), Variant(std::int32_t{2}));
    EXPECT_EQ(given->Value("FLevel"), Variant("2")) << "the caller's dictionary is a copy";

    EXPECT_EQ(StatusColumn("FName", c.number), "使用中") << c.number;
    EXPECT_EQ(StatusColumn("FLevel", c.number), "2") << c.number;
    // Given as an integer, but described as adVarChar, so it is bound as the text "42".
    EXPECT_EQ(StatusColumn("FShortNumber", c.number), "42") << c.number;
    EXPECT_EQ(StatusColumn("FParentID", c.number), "0") << "absent fields keep their default";
  }
  EXPECT_EQ(StatusCount(), "3");
}

// Checks which rows a filter reaches, and that SET values are bound ahead of the filter's. Both
// kinds use `?` marks, so a mixed-up order would write or match the wrong values.
TEST_P(CommandBuilderTest, UpdateAndDeleteBindFieldsBeforeFilter) {
  db_->Exec(
      "INSERT INTO t_FAStatus (FID, FNumber, FName, FLevel, FParentID, FDetail) VALUES "
      "(1, '01', 'a', 1, 0, 0), (2, '01.01', 'b', 2, 1, 1), (3, '01.02', 'c', 2, 1, 1), "
      "(4, '02', 'd', 1, 0, 1)");
  // FDetail is given first, yet the statement sets FName first, in the order of the descriptions.
  auto builder = StatusBuilder(Values({{"FDetail", "0"}, {"FName", "x"}}));
  builder->Filter = "FLevel=? AND FParentid=?";
  // Parameters are described in the order of the marks in Filter. Level 2 with parent 1 matches
  // rows 2 and 3, hence two rows affected.
  builder->DescribParam("FLevel", ado::adInteger, 0, Variant(std::int32_t{2}));
  builder->DescribParam("FParentID", ado::adInteger, 0, Variant(std::int32_t{1}));

  ASSERT_TRUE(builder->ExecUpdate());
  // Compared character by character, including the two spaces before WHERE.
  EXPECT_EQ(builder->StatementText(),
            "UPDATE T_FAStatus SET FName=?,FDetail=?  WHERE FLevel=? AND FParentid=?");
  EXPECT_EQ(builder->RowsAffected, 2);
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM t_FAStatus WHERE FName='x' AND FDetail=0"), "2");
  EXPECT_EQ(StatusColumn("FName", "01"), "a");

  // New values go into the parameters already described; they need no second description. Level 1
  // with parent 0 now matches rows 1 and 4, and rows 2 and 3 remain.
  builder->Params->SetValue("FLevel", std::int32_t{1});
  builder->Params->SetValue("FParentID", std::int32_t{0});
  builder->ExecDelete();
  EXPECT_EQ(builder->StatementText(), "DELETE FROM T_FAStatus WHERE FLevel=? AND FParentid=?");
  EXPECT_EQ(builder->RowsAffected, 2);
  EXPECT_EQ(StatusCount(), "2");

  // Without a filter every row is meant.
  builder->Filter.clear();
  // The parameters are still described, but without a filter the statement has no marks for them,
  // and the update reaches both remaining rows.
  ASSERT_TRUE(builder->ExecUpdate());
  EXPECT_EQ(builder->StatementText(), "UPDATE T_FAStatus SET FName=?,FDetail=? ");
  EXPECT_EQ(builder->RowsAffected, 2);
  auto empty = StatusBuilder(Values({}));
  // With no field present there is nothing to set, so the update reports false and runs no
  // statement. A delete does not depend on fields: the next call removes every row of the table.
  EXPECT_FALSE(empty->ExecUpdate());
  empty->ExecDelete();
  EXPECT_EQ(empty->StatementText(), "DELETE FROM T_FAStatus");
  EXPECT_EQ(StatusCount(), "0");
}

TEST_P(CommandBuilderTest, NothingPresentRunsNothing) {
  // FOther has no description, so the dictionary is not empty but holds nothing the builder would
  // write.
  auto builder = StatusBuilder(Values({{"FOther", std::int32_t{1}}}));
  EXPECT_FALSE(builder->IsFieldsDirty());
  // A marker value: still 7 after the next three calls, it shows that they return before touching
  // the count. ExecInsertObject differs, setting it to 0 and returning the key 0.
  builder->RowsAffected = 7;
  EXPECT_FALSE(builder->ExecInsert());
  EXPECT_FALSE(builder->ExecUpdate());
  EXPECT_FALSE(builder->ExecUpdateObject("FID", 1, "FNumber"));
  EXPECT_EQ(builder->RowsAffected, 7);
  EXPECT_EQ(builder->ExecInsertObject("FID", "FNumber", 1, 1), 0);
  EXPECT_EQ(builder->RowsAffected, 0);
  EXPECT_EQ(builder->CommandText(), "");
  EXPECT_EQ(StatusCount(), "0");

  // The key differs in case from the description `FParentid` and still counts as that field.
  builder->Fields->SetValue("fparentID", Variant::MakeNull());
  EXPECT_TRUE(builder->IsFieldsDirty()) << "a null value is present too";
}

// FNumber is required but not given. An insert raises, or takes the default if there is one; an
// update accepts the gap, since a column left out keeps its stored value.
TEST_P(CommandBuilderTest, RequiredFieldsOnInsertAndUpdate) {
  const struct {
    const char* what;
    bool create_new;
    Variant default_value;
    bool raises;
  } cases[] = {
      {"insert without default", true, {}, true},
      {"insert with default", true, std::int32_t{7}, false},
      {"update", false, {}, false},
  };
  for (const auto& c : cases) {
    CommandBuilder builder;
    builder.InitClassDataEnv(source_);
    builder.Create("T_FAStatus", Values({{"FName", "n"}}));
    builder.DescribField("FNumber", ado::adVarChar, 80, true, std::nullopt, c.default_value);
    builder.DescribField("FName", ado::adVarChar, 80, true);
    // CheckFields is called directly, so no statement runs and only its effect on the dictionary
    // is tested.
    const auto error = ErrorOf([&] { builder.CheckFields(c.create_new); });
    if (c.raises) {
      ASSERT_TRUE(error.has_value()) << c.what;
      EXPECT_EQ(error->Number(), kErrValueRequired) << c.what;
      // The source is CheckFields and not CheckVariant, because the field is absent and there is
      // no value to check.
      EXPECT_EQ(error->Source(), "OrvGL.CommandBuilder.CheckFields") << c.what;
      continue;
    }
    EXPECT_FALSE(error.has_value()) << c.what;
    // The default goes in as given, without the checks' conversion to text.
    EXPECT_EQ(builder.Fields->Value("FNumber"), c.default_value) << c.what;
    // The update case needs this line: its default is an empty Variant, which equals what reading
    // an absent key gives, so only Lookup shows that the field was not added.
    EXPECT_EQ(builder.Fields->Lookup("FNumber"), c.create_new) << c.what;
  }
}

TEST_P(CommandBuilderTest, BadValuesStopBeforeAnythingIsWritten) {
  // Exactly as many characters as FName is described with; one more must fail.
  const std::string eighty = Repeat("状", 80);
  const struct {
    const char* what;
    Variant name;
    Variant level;
    std::int32_t error;
    std::string description;
  } cases[] = {
      {"no number", "a", "abc", kErrValueTypeMismatch, "Variable ='Flevel'"},
      {"beyond 32 bits", "a", "99999999999", kErrValueOverflow, "Variable ='Flevel'"},
      {"one character too many", eighty + "态", "1", kErrValueTooLong,
       "Variable ='FName' Value = " + eighty + "态"},
  };
  for (const auto& c : cases) {
    // Fields are checked in the order of the descriptions. FNumber comes before each failing field
    // and has turned from 5 into "5"; FDetail comes after and is still text, not the integer 1.
    auto builder = StatusBuilder(Values(
        {{"FNumber", std::int32_t{5}}, {"FName", c.name}, {"FLevel", c.level}, {"FDetail", "1"}}));
    const auto error = ErrorOf([&] { builder->ExecInsert(); });
    ASSERT_TRUE(error.has_value()) << c.what;
    EXPECT_EQ(error->Number(), c.error) << c.what;
    EXPECT_EQ(error->Source(), kCheckVariant) << c.what;
    EXPECT_EQ(error->Description(), c.description) << c.what;
    // Fields before the failing one are converted, those after untouched.
    EXPECT_EQ(builder->Fields->Value("FNumber"), Variant("5")) << c.what;
    EXPECT_EQ(builder->Fields->Value("FDetail"), Variant("1")) << c.what;
    // All checks come before the command text is set, so a bad value leaves it empty.
    EXPECT_EQ(builder->CommandText(), "") << c.what;
  }
  EXPECT_EQ(StatusCount(), "0");

  auto builder = StatusBuilder(Values({{"FNumber", "01"}, {"FName", eighty}}));
  ASSERT_TRUE(builder->ExecInsert());
  EXPECT_EQ(StatusColumn("FName", "01"), eighty) << "a full column, counted in characters";
}

// The rows of the table build on each other: the first two insert, the last two run into what
// those wrote. Each insert first looks for a row with the same key values, then inserts without
// FID and reads the new FID back with that same query.
TEST_P(CommandBuilderTest, InsertObjectWithKeysFromTheDatabase) {
  const VariantArray number_and_name{Variant("FNumber"), Variant("FName")};
  const VariantArray name_and_number{Variant("FName"), Variant("FNumber")};
  const struct {
    const char* number;
    const char* name;
    // One field name or an array of them. The query uses the names in the caller's spelling and
    // order, as `fnumber` and the reversed pair show.
    Variant key_fields;
    // With several key fields the combination counts: "02" with "a" is new although row "01" also
    // has the name "a". With FNumber alone, "01" is taken whatever the name.
    bool duplicate;
    const char* query;  // the last query: the read-back, or the duplicate test
  } cases[] = {
      {"01", "a", "fnumber", false, "SELECT FID FROM T_FAStatus WHERE fnumber=?"},
      {"02", "a", number_and_name, false, "SELECT FID FROM T_FAStatus WHERE FNumber=? AND FName=?"},
      {"01", "z", "FNumber", true, "SELECT FID FROM T_FAStatus WHERE FNumber=?"},
      {"02", "a", name_and_number, true, "SELECT FID FROM T_FAStatus WHERE FName=? AND FNumber=?"},
  };
  std::vector<std::string> ids;
  for (const auto& c : cases) {
    auto builder = StatusBuilder(Values({{"FNumber", c.number}, {"FName", c.name}}));
    builder->SetCommandTimeout(45);
    std::int32_t id = 0;
    const auto error = ErrorOf([&] { id = builder->ExecInsertObject("FID", c.key_fields, 1, 1); });
    // CommandText is the last text of any kind, here a query. StatementText still holds the INSERT
    // that ran before the read-back.
    EXPECT_EQ(builder->CommandText(), c.query) << c.number;
    if (c.duplicate) {
      ASSERT_TRUE(error.has_value()) << c.number;
      EXPECT_EQ(error->Number(), kErrObjectExists) << c.number;
      EXPECT_EQ(error->Source(), "OrvGL.CommandBuilder.ExecInsertObject") << c.number;
      // The duplicate is found before the insert, so the plain statement that would lift the time
      // limit never ran.
      EXPECT_EQ(builder->CommandTimeout(), 45) << c.number;
      continue;
    }
    ASSERT_FALSE(error.has_value()) << c.number << ": " << error->Description();
    EXPECT_EQ(builder->StatementText(), "INSERT INTO T_FAStatus (FNumber,FName) VALUES (?,?)");
    EXPECT_EQ(std::to_string(id), StatusColumn("FID", c.number));
    EXPECT_EQ(builder->RowsAffected, 1);
    EXPECT_EQ(builder->CommandTimeout(), 0) << "the insert ran as a plain statement";
    ids.push_back(std::to_string(id));
  }
  // ASSERT, because the next line indexes both entries.
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_EQ(StatusCount(), "2");
}

// Checks asked ahead (inside a transaction they wait to go out with the
// next statements) answer as ExecInsertObject's own would: a bad value and
// a taken key are raised by the insert, not by the asking. Held with the
// insert itself, they still do, and a refused insert leaves nothing once
// its transaction rolls back, even where no index refuses the row (the
// name is no unique column).
TEST_P(CommandBuilderTest, InsertChecksAskedAheadAnswerAtTheInsert) {
  db_->Exec("INSERT INTO t_FAStatus (FID, FNumber, FName) VALUES (7, '01', 'a')");
  const struct {
    const char* number;
    std::string name;
    const char* key;
    std::int32_t error;
  } cases[] = {
      {"02", "b", "FNumber", 0},
      {"01", "b", "FNumber", kErrObjectExists},
      {"02", "a", "FName", kErrObjectExists},
      {"03", std::string(81, 'x'), "FNumber", static_cast<std::int32_t>(0x80044046)},
  };
  for (const bool with_insert : {false, true}) {
    for (const bool in_transaction : {false, true}) {
      for (const auto& c : cases) {
        const std::string label = std::string(c.number) + " " + c.name.substr(0, 1) +
                                  (in_transaction ? " in a transaction" : "") +
                                  (with_insert ? " with the insert" : "");
        std::optional<TransactionScope> scope;
        if (in_transaction) scope.emplace();
        auto builder = StatusBuilder(Values({{"FNumber", c.number}, {"FName", c.name}}));
        const auto hold = [&] {
          if (!with_insert) return builder->HoldInsertChecks("FID", Variant(c.key));
          builder->HoldAutoNumbersSetting();
          // The setting's answer comes in with another statement, as a
          // creation's code test brings it.
          BoundCommand(source_.Connection(), "UPDATE t_FAStatus SET FDetail = 1 WHERE 1 = 0").Run();
          builder->HoldInsertObject("FID", Variant(c.key));
        };
        EXPECT_FALSE(ErrorOf(hold)) << label;
        std::int32_t id = 0;
        const auto error = ErrorOf([&] { id = builder->ExecInsertObject("FID", c.key, 1, 1); });
        if (c.error != 0) {
          ASSERT_TRUE(error.has_value()) << label;
          EXPECT_EQ(error->Number(), c.error) << label;
          scope.reset();
          EXPECT_EQ(StatusCount(), "1") << label;
          continue;
        }
        ASSERT_FALSE(error.has_value()) << label << ": " << error->Description();
        if (scope) scope->Complete();
        scope.reset();
        EXPECT_EQ(std::to_string(id), StatusColumn("FID", c.number)) << label;
        db_->Exec("DELETE FROM t_FAStatus WHERE FNumber = '02'");
      }
    }
  }
  EXPECT_EQ(StatusCount(), "1");
}

TEST_P(CommandBuilderTest, InsertObjectWithKeysFromTheNumberingService) {
  // Changes the stored setting the numbering depends on: "0" lets keys be handed out, "x" makes
  // the insert raise.
  const auto set_profile = [this](const std::string& value) {
    db_->Exec("UPDATE t_SystemProfile SET FValue='" + value +
              "' WHERE FCategory='Base' AND FKey='AutoNumbers'");
  };
  set_profile("0");
  // Two inserts in a row must get consecutive keys, 100 and then 101.
  for (const auto& [number, id] : {std::pair{"01", 100}, std::pair{"02", 101}}) {
    auto builder = StatusBuilder(Values({{"FNumber", number}, {"FName", "a"}}));
    builder->SetCommandTimeout(45);
    EXPECT_EQ(builder->ExecInsertObject("FID", "FNumber", 100, 1), id);
    // The key is known before the insert, so it stands in the text as a number and in first place,
    // and no read-back query follows.
    EXPECT_EQ(builder->CommandText(),
              "INSERT INTO T_FAStatus (FID,FNumber,FName) VALUES (" + std::to_string(id) + ",?,?)");
    EXPECT_EQ(builder->RowsAffected, 1);
    EXPECT_EQ(builder->CommandTimeout(), 45) << "only the plain statements change it";
    EXPECT_EQ(StatusColumn("FID", number), std::to_string(id));
  }

  // A setting that is no number raises a type mismatch while the key is being fetched. The row
  // "03" is not written, so the count stays at 2.
  set_profile("x");
  auto builder = StatusBuilder(Values({{"FNumber", "03"}}));
  const auto error = ErrorOf([&] { builder->ExecInsertObject("FID", "FNumber", 100, 1); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Number(), kErrTypeMismatch);
  EXPECT_EQ(StatusCount(), "2");
}

TEST_P(CommandBuilderTest, UpdateObjectTestsTheRowAndTheKeyValues) {
  db_->Exec(
      "INSERT INTO t_FAStatus (FID, FNumber, FName, FLevel, FParentID, FDetail, FWhetherDepr) "
      "VALUES (5, '01', 'same', 1, 0, 1, 0), (6, '02', 'same', 1, 0, 1, 0)");
  const Variant three_keys(
      VariantArray{Variant("FNumber"), Variant("FName"), Variant("FWhetherDepr")});
  const struct {
    const char* what;
    std::int32_t id;
    std::shared_ptr<PropertyDictionary> fields;
    Variant key_fields;
    std::int32_t error;
    const char* source;
    const char* last_text;
  } cases[] = {
      {"no key field given: no duplicate test", 5, Values({{"FDetail", "0"}}), "FName", 0, "",
       "UPDATE T_FAStatus SET FDetail=? WHERE FID=5"},
      {"stored key value shared with row 6", 5, Values({{"FName", "same"}}), "FName",
       kErrObjectExists, "OrvGL.CommandBuilder.ExecUpdateObject",
       "SELECT FID FROM T_FAStatus WHERE FName=? AND FID<>5"},
      {"new combination", 5, Values({{"FName", "other"}}), three_keys, 0, "",
       "UPDATE T_FAStatus SET FName=? WHERE FID=5"},
      {"combination of row 6", 5, Values({{"FNumber", "02"}, {"FName", "same"}}), three_keys,
       kErrObjectExists, "OrvGL.CommandBuilder.ExecUpdateObject",
       "SELECT FID FROM T_FAStatus WHERE FNumber=? AND FName=? AND FWhetherDepr=? AND FID<>5"},
      {"no such row", 99, Values({{"FName", "x"}}), three_keys, kErrObjectNotFound,
       "OrvFA.CommandBuilder.ExecUpdateObject",
       "SELECT FNumber,FName,FWhetherDepr FROM T_FAStatus WHERE FID=99"},
  };
  // Each case runs as it comes, then with its checks asked ahead (in a
  // transaction they wait to go out with the next statements), which must
  // answer alike; the statement last built then differs.
  for (const bool ahead : {false, true}) {
    for (const auto& c : cases) {
      const std::string what = std::string(c.what) + (ahead ? ", checks asked ahead" : "");
      std::optional<TransactionScope> scope;
      if (ahead) scope.emplace();
      auto builder = StatusBuilder(c.fields);
      builder->SetCommandTimeout(45);
      if (ahead) builder->HoldUpdateChecks("FID", c.id, c.key_fields);
      bool ran = false;
      const auto error =
          ErrorOf([&] { ran = builder->ExecUpdateObject("FID", c.id, c.key_fields); });
      if (!ahead) {
        EXPECT_EQ(builder->CommandText(), c.last_text) << what;
      }
      EXPECT_EQ(builder->CommandTimeout(), 45) << what;
      if (c.error == 0) {
        EXPECT_FALSE(error.has_value()) << what << ": " << error->Description();
        EXPECT_TRUE(ran) << what;
        EXPECT_EQ(builder->RowsAffected, 1) << what;
        if (scope) scope->Complete();
        continue;
      }
      ASSERT_TRUE(error.has_value()) << what;
      EXPECT_EQ(error->Number(), c.error) << what;
      EXPECT_EQ(error->Source(), c.source) << what;
    }
  }
  EXPECT_EQ(db_->Scalar("SELECT FNumber FROM t_FAStatus WHERE FID=5"), "01");
  EXPECT_EQ(db_->Scalar("SELECT FName FROM t_FAStatus WHERE FID=5"), "other");
  EXPECT_EQ(db_->Scalar("SELECT FDetail FROM t_FAStatus WHERE FID=5"), "0");
}

TEST_P(CommandBuilderTest, DeleteObjectCountsTheRows) {
  // FID has no unique constraint here, so that one id can match two rows.
  db_->Exec("CREATE TABLE t_CbItem (FID INTEGER NOT NULL, FName VARCHAR(20))");
  db_->Exec("INSERT INTO t_CbItem (FID, FName) VALUES (1, 'a'), (2, 'b'), (2, 'c')");
  CommandBuilder builder;
  builder.InitClassDataEnv(source_);
  // Deleting by id needs neither values nor field descriptions.
  builder.Create("t_CbItem", nullptr);
  const struct {
    std::int32_t id;
    bool raise;
    std::int32_t rows;
    // With `raise` set, anything but exactly one deleted row is an error: none for the second try
    // of id 1, and two for id 2. Without it, zero rows pass quietly.
    bool raises;
  } cases[] = {{1, true, 1, false}, {1, false, 0, false}, {1, true, 0, true}, {2, true, 2, true}};
  for (const auto& c : cases) {
    const auto error = ErrorOf([&] { builder.ExecDeleteObject("FID", c.id, c.raise); });
    EXPECT_EQ(builder.CommandText(), "DELETE FROM t_CbItem WHERE FID=" + std::to_string(c.id));
    EXPECT_EQ(builder.RowsAffected, c.rows) << c.id << " " << c.raise;
    ASSERT_EQ(error.has_value(), c.raises) << c.id << " " << c.raise;
    if (error) {
      EXPECT_EQ(error->Number(), kErrObjectNotFound);
      EXPECT_EQ(error->Source(), "OrvGL.CommandBuilder.ExecDeleteObject");
    }
  }
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM t_CbItem"), "0") << "the delete ran before raising";
}

// Names become part of the SQL text and cannot be bound as values, so each method that takes one
// refuses anything but a plain identifier. An empty name, a leading digit and an empty list of key
// fields are refused too.
TEST_P(CommandBuilderTest, NamesMustBePlainIdentifiers) {
  db_->Exec("INSERT INTO t_FAStatus (FID, FNumber, FName) VALUES (5, '01', 'a')");
  auto builder = StatusBuilder(Values({{"FName", "b"}}));
  // Has no table yet, because the first two cases test Create itself.
  CommandBuilder fresh;
  fresh.InitClassDataEnv(source_);
  const struct {
    const char* member;
    std::function<void()> action;
  } cases[] = {
      {"Create", [&] { fresh.Create("t_FAStatus; DROP TABLE t_FAStatus", nullptr); }},
      {"Create", [&] { fresh.Create("", nullptr, db_->ConnectString()); }},
      {"DescribField", [&] { builder->DescribField("FName=FName--", ado::adVarChar, 80, false); }},
      {"DescribParam", [&] { builder->DescribParam("1FLevel", ado::adInteger, 0); }},
      {"ExecInsertObject",
       [&] { builder->ExecInsertObject("FID FROM t_FAStatus--", "FNumber", 1, 1); }},
      {"ExecInsertObject",
       [&] {
         // One bad name is enough, even after a good one.
         builder->ExecInsertObject("FID", VariantArray{Variant("FNumber"), Variant("FName)")}, 1,
                                   1);
       }},
      {"ExecInsertObject", [&] { builder->ExecInsertObject("FID", VariantArray{}, 1, 1); }},
      {"ExecUpdateObject", [&] { builder->ExecUpdateObject("FID=FID OR 1", 5, "FNumber"); }},
      {"ExecDeleteObject", [&] { builder->ExecDeleteObject("FID>0 OR FID", 5, false); }},
  };
  for (const auto& c : cases) {
    const auto error = ErrorOf(c.action);
    ASSERT_TRUE(error.has_value()) << c.member;
    EXPECT_EQ(error->Number(), kErrInvalidProcedureCall) << c.member;
    // The source names the method that was called, so each check reports under its own caller.
    EXPECT_EQ(error->Source(), std::string("OrvGL.CommandBuilder.") + c.member);
  }
  EXPECT_EQ(builder->CommandText(), "") << "nothing ran";
  EXPECT_EQ(db_->Scalar("SELECT FName FROM t_FAStatus WHERE FID=5"), "a");
}

// Runs the TEST_P tests above for the engines; the two plain TESTs need no database and run once.
FASTATUS_INSTANTIATE_FOR_ENGINES(CommandBuilderTest);

}  // namespace
}  // namespace fa
