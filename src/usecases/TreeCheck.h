// The soundness of the status tree as stored: every row that breaks one of
// the rules that tie a status's place to its code. For the people who keep
// the tree, after hand edits or imports; a sound tree gives no findings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ado/Recordset.h"
#include "values/Variant.h"

namespace fa {

// One row as the check reads it.
struct TreeRow {
  std::int32_t id = 0;
  std::string number;
  std::int32_t level = 0;
  std::int32_t parent_id = 0;
  std::int32_t detail = 0;
  std::optional<std::string> short_number;  // none when null
};

// One broken rule of one row: what is stored, and what the rule expects
// (empty where it expects no particular value).
struct TreeFinding {
  std::int32_t id = 0;
  std::string number;
  std::string rule;
  Variant stored;
  Variant expected;
};

class TreeCheck {
 public:
  // The rules, by the names findings carry:
  //   parent-id       the parent id is not the FID of the row coded with the
  //                   code's parent code (0 at the top);
  //   level           the level is not the parent's level plus 1 (1 at the top);
  //   leaf            the leaf flag is not 1 exactly when no code lies
  //                   directly beneath the row's;
  //   short-code      the short code is not the code's last segment;
  //   parent-missing  no row has the code's parent code;
  //   duplicate       more than one row has the code (stored: how many);
  //   cycle           following parent ids from the row comes back to it;
  //   malformed-code  the code breaks the rule of codes (see CodeFormat),
  //                   stored before that rule was kept (stored: the code
  //                   with its control characters written out).
  static constexpr const char* kRules[] = {"parent-id",  "level",          "leaf",
                                           "short-code", "parent-missing", "duplicate",
                                           "cycle",      "malformed-code"};

  // Reads every status (the row with FID 0 aside) once, through
  // StatusInfo::GetList with `dsn` (so the caller needs the right to read),
  // and returns the findings ordered by code, then FID, then rule. Raises
  // what GetList raises.
  static std::vector<TreeFinding> Run(const std::string& dsn);

  // The findings of rows already read.
  static std::vector<TreeFinding> Examine(const std::vector<TreeRow>& rows);

  // The rest of `rows`, which has the columns FID, FNumber, FLevel,
  // FParentID, FDetail and FShortNumber; a null number counts as 0.
  static std::vector<TreeRow> ReadRows(Recordset& rows);
};

}  // namespace fa
