/*
 * Gives callers the status operations by passing descriptor_ and converted arguments to the
 * component's classes. Each operation runs inside Translating, so a ComError leaves as the
 * caller's Error, while exceptions of other types pass through unchanged.
 */
#include <fastatus/Statuses.h>

#include "api/CallerValues.h"
#include "components/DefaultComponents.h"
#include "status/StatusInfo.h"
#include "status/StatusUpdate.h"
#include "usecases/StatusEditor.h"

namespace fastatus {

namespace {

constexpr std::int32_t kShortColumns = 0;
constexpr std::int32_t kAllColumns = 2;
constexpr std::int32_t kRowsInMemory = 3;

}  // namespace

void RegisterDefaultComponents() { fa::DefaultComponents::Register(); }

std::vector<Row> Statuses::List(const ListOptions& options) const {
  return CallerValues::Translating([&] {
    const auto list = fa::StatusInfo().GetList(
        descriptor_, options.all_columns ? kAllColumns : kShortColumns, options.parent_id,
        options.sort, options.include_parent ? 1 : 0, kRowsInMemory);
    std::vector<Row> rows;
    // Each row is copied out before the move, so the result no longer depends on the recordset
    // once it is closed.
    for (; !list->Eof(); list->MoveNext()) rows.push_back(CallerValues::RowOf(*list));
    list->Close();
    return rows;
  });
}

Row Statuses::Detail(std::int32_t id) const {
  return CallerValues::Translating(
      [&] { return CallerValues::RowOf(*fa::StatusInfo().GetDetail(descriptor_, id)); });
}

Row Statuses::DetailByNumber(const std::string& number) const {
  return CallerValues::Translating([&] {
    return CallerValues::RowOf(*fa::StatusInfo().GetDetailByNumber(descriptor_, number));
  });
}

std::int32_t Statuses::Create(const Row& fields) const {
  // The fields are converted inside the lambda, so a ComError from the conversion is translated
  // too.
  return CallerValues::Translating(
      [&] { return fa::StatusUpdate().Create(descriptor_, CallerValues::DictionaryOf(fields)); });
}

void Statuses::Update(std::int32_t id, const Row& fields) const {
  // Goes through StatusEditor, whereas Create and Delete call StatusUpdate directly.
  CallerValues::Translating(
      [&] { fa::StatusEditor::Edit(descriptor_, id, CallerValues::DictionaryOf(fields)); });
}

void Statuses::Delete(std::int32_t id) const {
  CallerValues::Translating([&] { fa::StatusUpdate().Delete(descriptor_, id); });
}

}  // namespace fastatus
