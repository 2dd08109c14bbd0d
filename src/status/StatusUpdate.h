// The changing class of usage statuses ("OrvFAStatus.StatusUpdate"). Each
// method checks its right, runs as one transaction (joining the caller's
// when there is one), keeps the tree consistent (parent id, level, leaf
// flag), and leaves an operation-log entry. A call that fails at any step
// leaves the database as it was.
//
// The outside components must be registered before the first call (a host
// calls DefaultComponents::Register() once, or registers its own).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "interfaces/PropertyDictionary.h"

namespace fa {

class StatusUpdate {
 public:
  // Keeps nothing between calls: each call works on what its descriptor
  // names, so one object serves any number of databases and users.
  StatusUpdate() = default;

  // Adds the status that `prop` describes ("FNumber", "FName",
  // "FWhetherDepr") at the top level or under the existing status whose
  // code is the new code without its last segment, and returns its FID.
  // Raises ComError 5 with a translated description when the code exists,
  // the parent is missing or a card uses the parent; the value checks'
  // errors for values that do not fit; ComError 94 for a null code; a
  // constraint failure other than a second row with the code as the
  // database reports it.
  std::int32_t Create(const std::string& dsn, const PropertyDictionary& prop);

  // Changes the status with FID `id` to the values that `prop` holds;
  // "FNumber" must be there (the current code keeps the code). A new code,
  // where the "FA"/"ChangeBaseDataNumber" setting allows it, moves the
  // status and its whole subtree, and the status takes the new code's last
  // segment as its short code. The tree fields (FLevel, FParentID, FDetail,
  // FShortNumber) are the component's: a caller's values for them are
  // ignored, so a caller may send back the whole row it read. Raises
  // ComError 94 for a null code.
  void Update(const std::string& dsn, std::int32_t id, const PropertyDictionary& prop);

  // Removes the status with FID `status_id` unless a card uses it or
  // statuses lie beneath it; its parent becomes a leaf when nothing else
  // remains beneath it.
  void Delete(const std::string& dsn, std::int32_t status_id);

  // The last segment of a code, blanks trimmed: "01.02.005" gives "005",
  // "01." the empty text.
  static std::string GetShortNumber(std::string_view number);
};

}  // namespace fa
