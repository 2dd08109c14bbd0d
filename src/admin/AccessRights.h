// The rights of users on usage statuses, as the security component reads
// them: one row of t_AccessRight a user (subsystem kAccessSubsystem, object
// type kAccessObjectType), whose FRights holds the granted right bits. The
// access check reads the table at every call, so an edit holds from the
// next call on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/AccessCheck.h"

namespace fa {

class AccessRights {
 public:
  // The four rights of usage statuses, all together.
  static constexpr std::int32_t kAllRights =
      kRightRead | kRightCreate | kRightModify | kRightDelete;

  // `descriptor`: a connection descriptor as every command takes it; its
  // ConnectString is the database used. Raises ComError
  // kErrInvalidProcedureCall when it names no ConnectString,
  // kErrDuplicateKey when a key comes twice.
  explicit AccessRights(std::string descriptor);

  // The right bits `user` holds on usage statuses; 0 when the table has no
  // row for the user. Raises the database's errors.
  std::int32_t Show(std::int32_t user) const;

  // Adds the bits of `mask` to the user's rights, inserting the user's row
  // when there is none; returns the bits held afterwards. A mask of 0
  // changes nothing (and inserts nothing).
  // REQUIRES: no transaction of the caller's is open on this thread.
  // Raises ComError kErrInvalidArgument when `mask` holds bits other than
  // kAllRights, and the database's errors, with nothing written.
  std::int32_t Grant(std::int32_t user, std::int32_t mask) const;

  // Clears the bits of `mask` from the user's rights; returns the bits held
  // afterwards. A row left with no bits is deleted, so a user without any
  // right is a user without a row, which the access check reports as
  // having no rights at all. Revoking what is not held changes nothing.
  // REQUIRES and raises as Grant.
  std::int32_t Revoke(std::int32_t user, std::int32_t mask) const;

  // The mask of a list of right names, "read,create,modify,delete" or any
  // part of it: names separated by ",", in any letter case, blanks around
  // each ignored, a name given twice counted once. Raises ComError
  // kErrInvalidArgument, naming the offending part and the known names,
  // for an unknown or empty name or an empty list.
  static std::int32_t ParseRights(std::string_view text);

  // The names of the rights of `mask` among the four, in the order read,
  // create, modify, delete; other bits are not named.
  static std::vector<std::string> RightNames(std::int32_t mask);

 private:
  std::string connect_string_;
};

}  // namespace fa
