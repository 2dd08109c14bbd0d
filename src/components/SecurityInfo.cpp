#include "components/SecurityInfo.h"

#include <cstdio>
#include <initializer_list>
#include <optional>

#include "ado/BoundCommand.h"
#include "components/SiblingSupport.h"
#include "values/ComError.h"

namespace fa {

namespace {

// The Chinese name of a right of usage statuses, translated like every
// other message; other rights are named by their bits.
std::string RightName(const Descriptor& descriptor, std::int32_t right_mask) {
  const char* key = nullptr;
  switch (right_mask) {
    case 0x200000:
      key = "查看使用状态";
      break;
    case 0x20000:
      key = "新增使用状态";
      break;
    case 0x400000:
      key = "修改使用状态";
      break;
    case 0x10000:
      key = "删除使用状态";
      break;
    default:
      break;
  }
  char bits[16];
  std::snprintf(bits, sizeof bits, "0x%X", static_cast<unsigned>(right_mask));
  return key == nullptr ? bits : SiblingSupport::Translate(descriptor, key) + " (" + bits + ")";
}

constexpr const char* kRightsQuery =
    "SELECT FRights FROM t_AccessRight WHERE FUserID = ? AND FSubSystem = ? AND FObjectType = ?";

// A statement that fails (dividing by zero) unless the user holds
// `right_mask`: sent ahead of the caller's next statements, it makes the
// database skip them. SQLite divides by zero quietly; it needs no such
// statement, as its check runs ahead of the transaction's lock.
constexpr const char* kRightGuard =
    "SELECT 1 / COUNT(*) FROM t_AccessRight WHERE FUserID = ? AND FSubSystem = ? "
    "AND FObjectType = ? AND (FRights & ?) = ?";

BoundStatement Statement(const char* text, std::initializer_list<std::int32_t> values) {
  BoundStatement statement{text, {}};
  for (const std::int32_t value : values) statement.parameters.emplace_back(value);
  return statement;
}

// The user's rights, or nothing when the table holds no row for the user.
std::optional<std::int32_t> RightsIn(Recordset& rows) {
  if (rows.Eof()) return std::nullopt;
  return rows.GetFields().Item(std::size_t{0}).Value().ToInt32();
}

// Whether `rights` hold `right_mask`; with `raise_error`, a refusal that
// names the user and the right instead of false.
bool Verdict(const Descriptor& descriptor, const std::optional<std::int32_t>& rights,
             std::int32_t right_mask, bool raise_error, const std::string& source) {
  const bool granted = rights && (*rights & right_mask) == right_mask;
  if (granted || !raise_error) return granted;
  const std::string who = descriptor.GetOr("UserID", "");
  const std::string description =
      rights
          ? SiblingSupport::Translate(descriptor, "用户没有此操作的权限：") +
                RightName(descriptor, right_mask) + " (UserID=" + who + ")"
          : SiblingSupport::Translate(descriptor, "用户不存在或没有任何权限：") + "UserID=" + who;
  throw ComError(kErrAccessDenied, source, description);
}

// The check, run now.
bool CheckNow(const Descriptor& descriptor, std::int32_t subsystem, std::int32_t object_type,
              std::int32_t right_mask, bool raise_error, const std::string& source) {
  const std::optional<std::int32_t> user = descriptor.UserId();
  const std::optional<std::int32_t> rights =
      user ? RightsIn(*BoundCommand(SiblingSupport::Open(descriptor, source),
                                    Statement(kRightsQuery, {*user, subsystem, object_type}))
                           .Query())
           : std::nullopt;
  return Verdict(descriptor, rights, right_mask, raise_error, source);
}

}  // namespace

bool SecurityInfo::AccessCheck(const std::string& descriptor_text, std::int32_t subsystem,
                               std::int32_t object_type, std::int32_t right_mask, bool raise_error,
                               const std::string& source) {
  return CheckNow(*Descriptor::Of(descriptor_text), subsystem, object_type, right_mask, raise_error,
                  source);
}

std::optional<AccessQuestion> SecurityInfo::AccessQuestionFor(const std::string& descriptor_text,
                                                              std::int32_t subsystem,
                                                              std::int32_t object_type,
                                                              std::int32_t right_mask) {
  const std::optional<std::int32_t> user = Descriptor::Of(descriptor_text)->UserId();
  if (!user) return std::nullopt;
  return AccessQuestion{
      Statement(kRightsQuery, {*user, subsystem, object_type}),
      Statement(kRightGuard, {*user, subsystem, object_type, right_mask, right_mask})};
}

bool SecurityInfo::AccessVerdict(const std::string& descriptor_text, Recordset& rights,
                                 std::int32_t right_mask, bool raise_error,
                                 const std::string& source) {
  return Verdict(*Descriptor::Of(descriptor_text), RightsIn(rights), right_mask, raise_error,
                 source);
}

}  // namespace fa
