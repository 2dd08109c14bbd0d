/*
 * Edits and reads the right bits that one user holds in t_AccessRight, and translates between
 * those bits and their names. An edit checks its mask first, then opens a transaction scope,
 * changes the row by SQL bit operations, reads the result back on the same connection and
 * completes the scope. Reading alone opens a connection without a scope. The name functions touch
 * no database and share one table of rights with the error text.
 */
#include "admin/AccessRights.h"

#include <optional>

#include "ado/BoundCommand.h"
#include "ado/Connection.h"
#include "data/CParse.h"
#include "runtime/TransactionScope.h"
#include "values/ComError.h"
#include "values/Text.h"

namespace fa {

namespace {

constexpr const char* kSource = "fastatus.AccessRights";

struct NamedRight {
  const char* name;
  std::int32_t bit;
};
// The order here is the order in which names are listed, both in results and in error messages. A
// right added here must also join kAllRights, or RequireKnownRights refuses the mask that
// ParseRights builds from its name.
constexpr NamedRight kRights[] = {
    {"read", kRightRead},
    {"create", kRightCreate},
    {"modify", kRightModify},
    {"delete", kRightDelete},
};

std::string KnownNames() {
  std::string names;
  for (const NamedRight& right : kRights)
    names += (names.empty() ? "" : ", ") + std::string(right.name);
  return names;
}

// The user's row among the rights of usage statuses; its markers are the
// user, the subsystem and the object type.
constexpr std::string_view kWhereUser = " WHERE FUserID = ? AND FSubSystem = ? AND FObjectType = ?";

std::shared_ptr<Connection> Open(const std::string& connect_string) {
  auto connection = Connection::Create();
  connection->Open(connect_string);
  return connection;
}

// The user's row's rights; nothing when there is no row.
std::optional<std::int32_t> ReadRights(const std::shared_ptr<Connection>& connection,
                                       std::int32_t user) {
  // The markers are positional, so the Bind calls must follow the order of kWhereUser: user,
  // subsystem, object type.
  const auto rows =
      BoundCommand(connection, "SELECT FRights FROM t_AccessRight" + std::string(kWhereUser))
          .Bind(user)
          .Bind(kAccessSubsystem)
          .Bind(kAccessObjectType)
          .Query();
  std::optional<std::int32_t> rights;
  if (!rows->Eof()) rights = rows->GetFields().Item(std::size_t{0}).Value().ToInt32();
  rows->Close();
  return rights;
}

void RequireKnownRights(std::int32_t mask) {
  if ((mask & ~AccessRights::kAllRights) != 0) {
    throw ComError(
        kErrInvalidArgument, kSource,
        "The mask holds bits that are no right of usage statuses: " + std::to_string(mask));
  }
}

// Runs `statement`, whose markers are the value `value` and then the
// user's key; returns the rows it changed.
std::int64_t RunOnRow(const std::shared_ptr<Connection>& connection, const std::string& statement,
                      std::optional<std::int32_t> value, std::int32_t user) {
  // The value is bound first because its marker, in the SET clause, stands before those of the
  // WHERE clause. A statement without such a marker passes nullopt, so that the user's key starts
  // at the first marker.
  BoundCommand command(connection, statement);
  if (value) command.Bind(*value);
  return command.Bind(user).Bind(kAccessSubsystem).Bind(kAccessObjectType).Run();
}

}  // namespace

AccessRights::AccessRights(std::string descriptor) {
  connect_string_ = CParse::ConnectStringOf(descriptor);
}

std::int32_t AccessRights::Show(std::int32_t user) const {
  return ReadRights(Open(connect_string_), user).value_or(0);
}

// The bits change in the statement itself, not by writing back what was
// read: two edits of one user at the same time each keep the other's bits.
std::int32_t AccessRights::Grant(std::int32_t user, std::int32_t mask) const {
  RequireKnownRights(mask);
  // Without this return, a user who has no row would get one holding no rights.
  if (mask == 0) return Show(user);
  TransactionScope scope;
  const auto connection = Open(connect_string_);
  const std::string where(kWhereUser);
  // No changed row means the user has none yet, so the mask itself becomes the first set of
  // rights.
  if (RunOnRow(connection, "UPDATE t_AccessRight SET FRights = FRights | ?" + where, mask, user) ==
      0) {
    BoundCommand(connection,
                 "INSERT INTO t_AccessRight (FUserID, FSubSystem, FObjectType, FRights) "
                 "VALUES (?, ?, ?, ?)")
        .Bind(user)
        .Bind(kAccessSubsystem)
        .Bind(kAccessObjectType)
        .Bind(mask)
        .Run();
  }
  // Read before Complete, so the answer comes from the same transaction as the edit.
  const std::int32_t after = ReadRights(connection, user).value_or(0);
  scope.Complete();
  return after;
}

std::int32_t AccessRights::Revoke(std::int32_t user, std::int32_t mask) const {
  RequireKnownRights(mask);
  if (mask == 0) return Show(user);
  TransactionScope scope;
  const auto connection = Open(connect_string_);
  const std::string where(kWhereUser);
  // The complement keeps every bit outside the mask: revoking modify and delete from a user with
  // read and modify leaves read.
  RunOnRow(connection, "UPDATE t_AccessRight SET FRights = FRights & ?" + where, ~mask, user);
  // This runs after the update, which may just have cleared the last bits.
  RunOnRow(connection, "DELETE FROM t_AccessRight" + where + " AND FRights = 0", std::nullopt,
           user);
  const std::int32_t after = ReadRights(connection, user).value_or(0);
  scope.Complete();
  return after;
}

std::int32_t AccessRights::ParseRights(std::string_view text) {
  std::int32_t mask = 0;
  std::size_t start = 0;
  for (;;) {
    // For "read, Modify" the first pass finds the comma at 4 and takes "read"; the second starts
    // at 5, finds no comma and trims the rest to "Modify". A trailing comma leaves an empty last
    // name, which is refused.
    const std::size_t comma = text.find(',', start);
    const std::string_view name =
        TrimSpace(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
    const NamedRight* found = nullptr;
    for (const NamedRight& right : kRights) {
      if (EqualsIgnoreCase(name, right.name)) found = &right;
    }
    if (found == nullptr) {
      throw ComError(kErrInvalidArgument, kSource,
                     (name.empty() ? std::string("An empty right name")
                                   : "Unknown right \"" + std::string(name) + "\"") +
                         " in \"" + std::string(text) + "\"; the rights are " + KnownNames());
    }
    mask |= found->bit;
    if (comma == std::string_view::npos) return mask;
    start = comma + 1;
  }
}

std::vector<std::string> AccessRights::RightNames(std::int32_t mask) {
  std::vector<std::string> names;
  for (const NamedRight& right : kRights) {
    if ((mask & right.bit) != 0) names.emplace_back(right.name);
  }
  return names;
}

}  // namespace fa
