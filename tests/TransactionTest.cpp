// Calls, votes and transactions on real databases: a required call commits
// only on the complete vote, connections of one call share its session, and
// a caller's scope groups several calls.
#include <gtest/gtest.h>

#include <thread>

#include "TestDatabases.h"
#include "ado/Recordset.h"
#include "runtime/ObjectContext.h"
#include "runtime/TransactionScope.h"

namespace fa {
namespace {

using test::Engine;
using test::TestDatabase;

// Each test body runs once per Engine value, on a TestDatabase built afresh in SetUp with an empty
// t_Item. What a call left behind is judged by counting rows after RunCall has returned.
class TransactionTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    FASTATUS_SKIP_IF_UNAVAILABLE(GetParam());
    db_ = std::make_unique<TestDatabase>(GetParam());
    db_->Exec("CREATE TABLE t_Item (FNumber VARCHAR(20))");
  }
  // Opens a connection of its own on each use; nothing hands it the call's transaction, so an
  // insert inside RunCall has to join by itself. The number goes into the SQL text unescaped, so
  // pass it without quotes.
  void Insert(const std::string& number) const {
    db_->Open()->Execute("INSERT INTO t_Item VALUES ('" + number + "')");
  }
  [[nodiscard]] std::string Count() const { return db_->Scalar("SELECT COUNT(*) FROM t_Item"); }

  std::unique_ptr<TestDatabase> db_;
};

TEST_P(TransactionTest, RequiredCallCommitsOnlyOnCompleteVote) {
  RunCall(TransactionAttribute::kRequired, [&](ObjectContext& context) {
    // The last vote counts: SetComplete below overrides this abort, so row 01 commits.
    context.SetAbort();
    Insert("01");
    context.SetComplete();
  });
  RunCall(TransactionAttribute::kRequired, [&](ObjectContext& context) {
    context.SetAbort();
    Insert("02");  // the vote stays abort
  });
  // The ComError comes out of RunCall with its type intact, and row 03, written before the throw,
  // is undone.
  EXPECT_THROW(RunCall(TransactionAttribute::kRequired,
                       [&](ObjectContext& context) {
                         context.SetAbort();
                         Insert("03");
                         throw ComError(5, "test", "fails after writing");
                       }),
               ComError);
  EXPECT_EQ(Count(), "1");
  EXPECT_EQ(db_->Scalar("SELECT FNumber FROM t_Item"), "01");
}

TEST_P(TransactionTest, ConnectionsOfOneCallSeeEachOthersWrites) {
  std::string seen_inside;
  RunCall(TransactionAttribute::kRequired, [&](ObjectContext& context) {
    Insert("01");
    // A second connection of the same call shares the transaction's session.
    auto rows = Recordset::Create();
    rows->Open("SELECT COUNT(*) FROM t_Item", db_->Open());
    seen_inside = rows->GetFields().Item(std::size_t{0}).Value().ToText();
    context.SetComplete();
  });
  EXPECT_EQ(seen_inside, "1");
}

TEST_P(TransactionTest, ConnectionOutsideDoesNotSeeUncommittedWrites) {
  std::string seen_outside;
  RunCall(TransactionAttribute::kRequired, [&](ObjectContext& context) {
    Insert("01");
    // A thread of its own stands outside the call, so Count() there opens a connection that does
    // not join the transaction. Joining it before SetComplete places the read while row 01 is
    // still uncommitted.
    std::thread reader([&] { seen_outside = Count(); });
    reader.join();
    context.SetComplete();
  });
  EXPECT_EQ(seen_outside, "0");
  EXPECT_EQ(Count(), "1");
}

TEST_P(TransactionTest, CallerScopeGroupsCallsAndAnAbortDoomsIt) {
  {
    TransactionScope scope;
    RunCall(TransactionAttribute::kRequired, [&](ObjectContext& context) {
      Insert("01");
      context.SetComplete();
    });
    // With a scope open, a supported call joins its transaction, though it would not start one
    // itself.
    RunCall(TransactionAttribute::kSupported, [&](ObjectContext& context) {
      EXPECT_TRUE(context.IsInTransaction());
      Insert("02");
      context.SetComplete();
    });
    scope.Complete();
  }
  EXPECT_EQ(Count(), "2");
  {
    TransactionScope scope;
    RunCall(TransactionAttribute::kRequired, [&](ObjectContext& context) {
      Insert("03");
      context.SetComplete();
    });
    // This call returns without voting complete, which is enough to doom the scope: Complete()
    // raises, and row 03 is lost with 04 although its own call voted complete.
    RunCall(TransactionAttribute::kRequired, [&](ObjectContext&) { Insert("04"); });
    try {
      scope.Complete();
      FAIL() << "a call that voted abort must doom the caller's transaction";
    } catch (const ComError& error) {
      EXPECT_EQ(error.Number(), kErrTransactionAborted);
    }
  }
  {
    TransactionScope scope;
    // A plain insert, outside any RunCall, belongs to the scope too. Leaving the block without
    // Complete() discards it, so the count stays at the 2 rows of the first scope.
    Insert("05");
  }  // never completed
  EXPECT_EQ(Count(), "2");
}

TEST_P(TransactionTest, SupportedCallOutsideTransactionAutocommits) {
  RunCall(TransactionAttribute::kSupported, [&](ObjectContext& context) {
    EXPECT_FALSE(context.IsInTransaction());
    Insert("01");
  });
  EXPECT_EQ(Count(), "1");
}

// A reading call outside any transaction runs as a batch, which is no
// transaction to join: a writing call inside it starts its own, and its
// abort vote undoes its work alone.
TEST_P(TransactionTest, WritingCallInsideAReadingOneHasATransactionOfItsOwn) {
  RunCall(TransactionAttribute::kSupported, [&](ObjectContext& reading) {
    reading.SetComplete();
    EXPECT_FALSE(reading.IsInTransaction());
    RunCall(TransactionAttribute::kRequired, [&](ObjectContext& writing) {
      EXPECT_TRUE(writing.IsInTransaction());
      EXPECT_NE(writing.CurrentTransaction(), reading.CurrentTransaction());
      Insert("01");
    });
    RunCall(TransactionAttribute::kRequired, [&](ObjectContext& writing) {
      Insert("02");
      writing.SetComplete();
    });
    Insert("03");
  });
  EXPECT_EQ(Count(), "2");
}

FASTATUS_INSTANTIATE_FOR_ENGINES(TransactionTest);

}  // namespace
}  // namespace fa
