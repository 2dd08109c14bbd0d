// The rights editor on every engine: its edits are the rows the security
// component reads, so the access check of the next call follows them; and
// the names of rights as the command line takes them.
#include "admin/AccessRights.h"

#include <gtest/gtest.h>

#include <functional>

#include "TestDatabases.h"
#include "status/StatusInfo.h"
#include "status/StatusUpdate.h"
#include "values/ComError.h"

namespace fa {
namespace {

// A user who starts without rights in the fixture's database. The SQL texts below spell the same 7
// out.
constexpr std::int32_t kUser = 7;

// Case, blanks and tabs around a name, repeats and order make no difference: "read,read" gives the
// same mask as "read".
TEST(AccessRights, ParsesListsOfRightNames) {
  const struct {
    const char* text;
    std::int32_t mask;
  } cases[] = {
      {"read", kRightRead},
      {"READ,Create", kRightRead | kRightCreate},
      {" modify , delete ", kRightModify | kRightDelete},
      {"\tDelete\t", kRightDelete},
      {"read,read", kRightRead},
      {"delete,modify,create,read", AccessRights::kAllRights},
      {"read,create,modify,delete", AccessRights::kAllRights},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AccessRights::ParseRights(c.text), c.mask) << c.text;
  }
}

// Only a comma separates names, so "read;create" is one unknown name and is quoted whole in the
// error. An empty item is refused wherever it stands, even after a trailing comma.
TEST(AccessRights, RefusesWhatNamesNoRight) {
  const struct {
    const char* text;
    const char* named;  // what the description points at
  } cases[] = {
      {"", "empty"},
      {" ", "empty"},
      {"read,", "empty"},
      {",read", "empty"},
      {"read,,create", "empty"},
      {"write", "\"write\""},
      {"reads", "\"reads\""},
      {"all", "\"all\""},
      {"read;create", "\"read;create\""},
      {"read create", "\"read create\""},
      {"0x200000", "\"0x200000\""},
  };
  for (const auto& c : cases) {
    try {
      (void)AccessRights::ParseRights(c.text);
      // Reached only when the call above returned instead of throwing.
      ADD_FAILURE() << "taken: \"" << c.text << "\"";
    } catch (const ComError& error) {
      EXPECT_EQ(error.Number(), kErrInvalidArgument) << c.text;
      EXPECT_NE(error.Description().find(c.named), std::string::npos) << error.Description();
      EXPECT_NE(error.Description().find("read, create, modify, delete"), std::string::npos)
          << "the known names are listed: " << error.Description();
    }
  }
}

// Names come in the fixed order read, create, modify, delete, whatever the mask was built from. A
// bit that is no known right, such as 0x1, is left out without an error.
TEST(AccessRights, NamesTheRightsOfAMask) {
  const struct {
    std::int32_t mask;
    std::vector<std::string> names;
  } cases[] = {
      {0, {}},
      {kRightDelete | kRightRead, {"read", "delete"}},
      {AccessRights::kAllRights, {"read", "create", "modify", "delete"}},
      {kRightCreate | 0x1, {"create"}},
  };
  for (const auto& c : cases) EXPECT_EQ(AccessRights::RightNames(c.mask), c.names) << c.mask;
}

class AccessRightsTest : public test::SchemaTest {
 protected:
  [[nodiscard]] AccessRights Rights() const { return AccessRights(db_->Descriptor()); }
  // Counts the user's rows across all subsystems, as text, so a row planted for another subsystem
  // is included.
  [[nodiscard]] std::string RowsOf(std::int32_t user) const {
    return db_->Scalar("SELECT COUNT(*) FROM t_AccessRight WHERE FUserID = " +
                       std::to_string(user));
  }
};

// Grant and Revoke each return the mask held afterwards, and Show must then read the same mask
// back from the database.
TEST_P(AccessRightsTest, GrantAndRevokeRoundTrip) {
  const AccessRights rights = Rights();
  // The same user's rights of another subsystem are not ours to touch.
  db_->Exec(
      "INSERT INTO t_AccessRight (FUserID, FSubSystem, FObjectType, FRights) VALUES (7, 31, "
      "1, 5)");
  EXPECT_EQ(rights.Show(kUser), 0);
  EXPECT_EQ(rights.Grant(kUser, 0), 0);
  // The one row is the planted row of subsystem 31.
  EXPECT_EQ(RowsOf(kUser), "1") << "granting nothing inserts nothing";

  // The steps build on one another and must run in this order: each expected mask is what all the
  // edits so far leave. Granting a right already held, or revoking one not held, changes nothing.
  const struct {
    const char* step;
    std::function<std::int32_t()> edit;
    std::int32_t held;
  } steps[] = {
      {"grant read", [&] { return rights.Grant(kUser, kRightRead); }, kRightRead},
      {"grant create, modify", [&] { return rights.Grant(kUser, kRightCreate | kRightModify); },
       kRightRead | kRightCreate | kRightModify},
      {"grant read again", [&] { return rights.Grant(kUser, kRightRead); },
       kRightRead | kRightCreate | kRightModify},
      {"revoke modify", [&] { return rights.Revoke(kUser, kRightModify); },
       kRightRead | kRightCreate},
      {"revoke delete, not held", [&] { return rights.Revoke(kUser, kRightDelete); },
       kRightRead | kRightCreate},
      {"revoke the rest", [&] { return rights.Revoke(kUser, kRightRead | kRightCreate); }, 0},
      {"revoke from nothing", [&] { return rights.Revoke(kUser, kRightRead); }, 0},
      {"grant all", [&] { return rights.Grant(kUser, AccessRights::kAllRights); },
       AccessRights::kAllRights},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(s.edit(), s.held) << s.step;
    EXPECT_EQ(rights.Show(kUser), s.held) << s.step;
    // One row is subsystem 31's alone, two means ours stands beside it. Revoking the last right
    // must therefore delete our row rather than store a zero.
    EXPECT_EQ(RowsOf(kUser), s.held == 0 ? "1" : "2")
        << s.step << ": a user without rights has no row";
  }
  // The neighbouring row still has its 5 after all the edits, which shows that they are limited to
  // our own subsystem.
  EXPECT_EQ(db_->Scalar("SELECT FRights FROM t_AccessRight WHERE FUserID = 7 AND FSubSystem = 31"),
            "5");
  EXPECT_EQ(rights.Show(1), AccessRights::kAllRights) << "the seeded user";
}

// The stored mask may carry bits the editor has no name for, here 0x1, and edits must carry them
// along.
TEST_P(AccessRightsTest, KeepsBitsThatAreNoRightOfOurs) {
  db_->Exec(
      "INSERT INTO t_AccessRight (FUserID, FSubSystem, FObjectType, FRights) VALUES (7, 30, "
      "1, " +
      std::to_string(kRightRead | 0x1) + ")");
  const AccessRights rights = Rights();
  // Read and 0x1 are stored; taking away all four rights clears read and leaves 0x1, so the result
  // is not zero and the row stays.
  EXPECT_EQ(rights.Revoke(kUser, AccessRights::kAllRights), 0x1);
  EXPECT_EQ(RowsOf(kUser), "1") << "the row holds a bit still";
  EXPECT_EQ(rights.Grant(kUser, kRightDelete), kRightDelete | 0x1);
}

// One foreign bit is enough to refuse the whole mask, even beside a valid right as in kRightRead |
// 0x100. The value -1 has every bit set.
TEST_P(AccessRightsTest, RefusesMasksOfOtherBitsAndWritesNothing) {
  const AccessRights rights = Rights();
  for (const std::int32_t mask : {0x1, kRightRead | 0x100, -1}) {
    for (const bool grant : {true, false}) {
      try {
        // The grant goes to a user with no rows and the revoke to the seeded user with all rights,
        // so a write by either would show in the checks after the loop.
        grant ? rights.Grant(kUser, mask) : rights.Revoke(1, mask);
        ADD_FAILURE() << "taken: " << mask;
      } catch (const ComError& error) {
        EXPECT_EQ(error.Number(), kErrInvalidArgument) << mask;
      }
    }
  }
  EXPECT_EQ(RowsOf(kUser), "0");
  EXPECT_EQ(rights.Show(1), AccessRights::kAllRights);
}

// Each public method's right, granted and revoked, decides the very next
// call of a user who holds nothing else.
TEST_P(AccessRightsTest, TheAccessCheckFollowsEachEdit) {
  // Both descriptors reach the same database but name different users. The admin one prepares the
  // data, and only calls made with the user one are under test.
  const std::string admin = db_->Descriptor();
  const std::string user = db_->Descriptor("CHS", std::to_string(kUser));
  StatusUpdate writer;
  const std::int32_t top = writer.Create(admin, *test::StatusProperties("01", "top"));
  // Parents of what the user creates (under 03) and deletes (under 02).
  for (const char* code : {"02", "03"}) writer.Create(admin, *test::StatusProperties(code, "p"));
  // Shared by both places that create codes, so no code is used twice even though each case calls
  // its method three times.
  int made = 0;
  // Creates the entry to delete as the admin. The user lacks the create right in the delete case,
  // so a refusal there can come only from Delete itself.
  const auto fresh = [&] {
    return writer.Create(admin, *test::StatusProperties("02." + std::to_string(++made), "x"));
  };
  const struct {
    const char* method;
    std::int32_t right;
    std::function<void()> call;
  } cases[] = {
      {"GetDetail", kRightRead, [&] { (void)StatusInfo().GetDetail(user, top); }},
      {"GetList", kRightRead, [&] { (void)StatusInfo().GetList(user); }},
      {"Create", kRightCreate,
       [&] {
         (void)writer.Create(user, *test::StatusProperties("03." + std::to_string(++made), "y"));
       }},
      {"Update", kRightModify,
       [&] { writer.Update(user, top, *test::StatusProperties("01", "renamed")); }},
      {"Delete", kRightDelete, [&] { writer.Delete(user, fresh()); }},
  };
  const AccessRights rights = Rights();
  // True only for the access-denied error. Another ComError, such as one for a bad code, gives
  // false and fails the check instead of passing for a refusal.
  const auto refused = [](const std::function<void()>& call) {
    try {
      call();
      return false;
    } catch (const ComError& error) {
      return error.Number() == kErrAccessDenied;
    }
  };
  // Each case revokes what it granted, so the next one starts with a user who holds nothing and
  // its first refusal means something.
  for (const auto& c : cases) {
    EXPECT_TRUE(refused(c.call)) << c.method << " before the grant";
    rights.Grant(kUser, c.right);
    // The call really takes effect here: entries are created, renamed and deleted, which is why
    // the codes have to be fresh.
    EXPECT_NO_THROW(c.call()) << c.method << " after the grant";
    rights.Revoke(kUser, c.right);
    EXPECT_TRUE(refused(c.call)) << c.method << " after the revoke";
  }
  // The others' rights do not open a method.
  rights.Grant(kUser, AccessRights::kAllRights & ~kRightDelete);
  // With read, create and modify held, delete alone is missing, so the refusal shows that the
  // check looks at the method's own right and not at whether the user has some right.
  EXPECT_TRUE(refused([&] { writer.Delete(user, fresh()); }));
}

// Runs the TEST_P cases above once for each engine; the plain TEST cases need no database and run
// once.
FASTATUS_INSTANTIATE_FOR_ENGINES(AccessRightsTest);

}  // namespace
}  // namespace fa
