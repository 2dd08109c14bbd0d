/*
 * Pins down the descriptor grammar and the parsers that must agree on it. The same texts go
 * through CParse and Descriptor, which have to yield equal pairs in equal order, and the typed
 * properties are then read from a CParse by key. Further tests cover how a parse is shared within
 * a call through DescriptorInCall, and how a connection string is rewritten without one of its
 * keys.
 */
#include "data/CParse.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "ado/ConnectionString.h"
#include "data/Descriptor.h"
#include "values/ComError.h"

namespace fa {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Expects success even for texts that yield no pairs, such as "=1;A=2"; a repeated key raises
// instead.
Pairs Parse(const std::string& descriptor) {
  CParse parser;
  EXPECT_TRUE(parser.ParseString(descriptor));
  return parser.Pairs();
}

TEST(CParse, ParsesTheWorkedExamples) {
  // A key runs up to the next '=', so a ';' met on the way belongs to it: in "A=1;flag;B=2" the
  // second key is "flag;B". A braced value ends at '}' and the rest up to ';' is dropped; without
  // a '}' it takes all that follows. An empty key ends the parse.
  const struct {
    const char* descriptor;
    Pairs expected;
  } cases[] = {
      {"A=1;B=2", {{"A", "1"}, {"B", "2"}}},
      {" A = 1 ; B = 2 ; ", {{"A", "1"}, {"B", "2"}}},
      {"C={x=1;y=2};D=3", {{"C", "x=1;y=2"}, {"D", "3"}}},
      {"C={ x }rest;D=3", {{"C", "x"}, {"D", "3"}}},
      {"A=1=2", {{"A", "1=2"}}},
      {"A=1;;B=2", {{"A", "1"}, {";B", "2"}}},
      {"A=1;flag;B=2", {{"A", "1"}, {"flag;B", "2"}}},
      {"A=1;flag", {{"A", "1"}, {"flag", ""}}},
      {"=1;A=2", {}},
      {"C={x;D=3", {{"C", "x;D=3"}}},
      {"A=\t1\t;B=2", {{"A", "\t1\t"}, {"B", "2"}}},  // only blanks are trimmed
      {"", {}},
      // A text that another grammar would read as naming a second database.
      {"x;ConnectString={a};ConnectString={b}", {{"x;ConnectString", "a"}, {"ConnectString", "b"}}},
      {"ConnectString={Data Source=a.db };L=1",
       {{"ConnectString", "Data Source=a.db"}, {"L", "1"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Parse(c.descriptor), c.expected) << c.descriptor;
    // The outside components are handed the same text and must read it the
    // same way, or they check rights and log on another database.
    EXPECT_EQ(Descriptor(c.descriptor).Entries(), c.expected) << c.descriptor;
  }
  try {
    Descriptor("A=1;a=2");
    ADD_FAILURE() << "a key given twice must be refused";
  } catch (const ComError& error) {
    EXPECT_EQ(error.Number(), kErrDuplicateKey);
  }
}

TEST(CParse, KeepsTheWholeTextAndComparesKeysWithoutCase) {
  CParse parser;
  parser.ParseString(" language=CHS;ConnectString={Data Source=x;Initial Catalog=y} ");
  EXPECT_EQ(parser.PropsString(), " language=CHS;ConnectString={Data Source=x;Initial Catalog=y} ");
  EXPECT_EQ(parser.LanguageID(), "CHS");
  EXPECT_EQ(parser.ConStr(), "Data Source=x;Initial Catalog=y");
}

TEST(CParse, RaisesTheDocumentedNumbers) {
  CParse parser;
  try {
    parser.ParseString("A=1;a=2");
    FAIL() << "a key twice must be refused";
  } catch (const ComError& error) {
    EXPECT_EQ(error.Number(), 457);
  }
  // The refused text is still the parser's, with no entries.
  EXPECT_EQ(parser.PropsString(), "A=1;a=2");
  // Not even A=1, read before the repeated key, is kept.
  EXPECT_TRUE(parser.Pairs().empty());
  // The same parser takes a new text after the refusal. It has no LANGUAGE, which raises 5, and a
  // UserID that cannot be converted, which raises 13, a type mismatch.
  parser.ParseString("UserID=abc;AcctType=gy");
  try {
    (void)parser.LanguageID();
    FAIL() << "an absent key must raise";
  } catch (const ComError& error) {
    EXPECT_EQ(error.Number(), 5);
  }
  try {
    (void)parser.UserID();
    FAIL() << "a user id that is no number must raise";
  } catch (const ComError& error) {
    EXPECT_EQ(error.Number(), 13);
  }
}

TEST(CParse, IsIndustryOnlyForGy) {
  // An empty value answers false, but an absent key raises, as the last check of this test shows.
  const struct {
    const char* value;
    bool expected;
  } cases[] = {{"gy", true}, {"Gy", true}, {"GY", true}, {"GYX", false}, {"", false}};
  for (const auto& c : cases) {
    CParse parser;
    parser.ParseString(std::string("AcctType=") + c.value);
    EXPECT_EQ(parser.IsIndustry(), c.expected) << c.value;
  }
  CParse without;
  without.ParseString("A=1");
  EXPECT_THROW((void)without.IsIndustry(), ComError);
}

TEST(CParse, ReadsTheTypedProperties) {
  CParse parser;
  parser.ParseString("UserName=li;UserID= 42 ;DBMS Name=SQLite;DBMS Version=3");
  EXPECT_EQ(parser.UserName(), "li");
  EXPECT_EQ(parser.UserID(), 42);
  EXPECT_EQ(parser.ConDBMSName(), "SQLite");
  EXPECT_EQ(parser.ConDBMSVersion(), "3");
}

// A call publishes its parse so that the components it asks need not parse
// the same text again; a text of another call is still read as it stands.
TEST(Descriptor, ComponentsReadTheCallsParseOfTheSameTextOnly) {
  const std::string outer_text = "UserID=1;LANGUAGE=CHS";
  const std::string inner_text = "UserID=2;LANGUAGE=CHT";
  // Shared pointers compare by address, so the equalities below mean the very same parse and not
  // merely equal entries.
  const auto outer = std::make_shared<const Descriptor>(outer_text);
  {
    const DescriptorInCall outer_call(outer);
    EXPECT_EQ(Descriptor::Of(outer_text), outer);
    const auto other = Descriptor::Of(inner_text);
    EXPECT_NE(other, outer);
    EXPECT_EQ(other->UserId(), 2);
    {
      const auto inner = std::make_shared<const Descriptor>(inner_text);
      // The inner call hides the outer one while it lasts: the outer text is parsed afresh until
      // this block ends, after which the outer parse is found again.
      const DescriptorInCall inner_call(inner);
      EXPECT_EQ(Descriptor::Of(inner_text), inner);
      EXPECT_NE(Descriptor::Of(outer_text), outer);
    }
    EXPECT_EQ(Descriptor::Of(outer_text), outer);
  }
  const auto after = Descriptor::Of(outer_text);
  EXPECT_NE(after, outer);
  EXPECT_EQ(after->Entries(), outer->Entries());
  EXPECT_THROW(Descriptor::Of("A=1;a=2"), ComError);
}

TEST(ConnectionString, WithoutWritesValuesThatReadBack) {
  // Each value of A would read differently if written back bare or cut short. From
  // "A={x=1;y=2};B=1", dropping B must leave the braces on, or y would become a key of its own.
  const char* cases[] = {"A={ x};B=1", "A=x}y;B=1",  "A={x=1;y=2};B=1",
                         "A=1=2;B=1",  "A={{x};B=1", "A=\tx;B=1"};
  for (const char* text : cases) {
    const ConnectionString original(text);
    const ConnectionString again(original.Without("B"));
    EXPECT_EQ(again.Get("A"), original.Get("A")) << text;
    EXPECT_FALSE(again.Get("B").has_value()) << text;
  }
}

}  // namespace
}  // namespace fa
