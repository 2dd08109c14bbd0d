// Editing one status as people and programs ask for it ("rename this",
// "flag this", "give this the code X"), with whatever the edit does not
// name kept as it is stored. The command line, the service and the import
// all edit through here, so that a kept code is the one stored when the
// change is made, whoever else writes at the time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/PropertyDictionary.h"
#include "usecases/ChangePreview.h"

namespace fa {

class StatusEditor {
 public:
  // Looks at the stored row before the change and raises to refuse it
  // (a caller that sent back a row as read compares its fields).
  using StoredRowCheck = std::function<void(const PropertyDictionary& stored)>;

  // Writes the fields `change` holds ("FNumber", "FName", "FWhetherDepr")
  // to the status `id` through StatusUpdate::Update; without "FNumber" the
  // stored code is kept. When the stored row is needed (for the code, or
  // for `check`) the caller's right to modify is settled, then the status
  // table is held, then the row read, so that no other writer's change in
  // between is undone. Joins the caller's transaction, else runs in one of
  // its own. Raises what the reads, `check` and the update raise, with
  // nothing written.
  static void Edit(const std::string& dsn, std::int32_t id, const PropertyDictionary& change,
                   const StoredRowCheck& check = nullptr);

  // Edit, then the row as it then stands, read in the same transaction:
  // the answer is the state the edit made, not a later writer's.
  static std::shared_ptr<PropertyDictionary> EditAndRead(const std::string& dsn, std::int32_t id,
                                                         const PropertyDictionary& change,
                                                         const StoredRowCheck& check = nullptr);

  // Every row Edit would change, with nothing written (ChangePreview).
  // REQUIRES: no transaction of the caller's is open on this thread.
  static std::vector<RowChange> Preview(const std::string& dsn, std::int32_t id,
                                        const PropertyDictionary& change,
                                        const StoredRowCheck& check = nullptr);
};

}  // namespace fa
