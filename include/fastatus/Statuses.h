// The usage statuses of one database, as the descriptor names it with the
// caller's user and language:
//
//   "ConnectString={Provider=SQLite;Data Source=fastatus.db};LANGUAGE=CHS;"
//   "UserID=1;DBMS Name=SQLite;DBMS Version=3"
//
// Every call checks the user's right, runs as one transaction (or joins the
// thread's TransactionScope), keeps the code tree consistent, and raises
// Error, in the descriptor's language, leaving nothing written.
// RegisterDefaultComponents() must have run once before the first call.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fastatus/Row.h"

namespace fastatus {

// Registers the component's own security, log, settings, numbering and
// message components; once per process, before the first call.
void RegisterDefaultComponents();

struct ListOptions {
  bool all_columns = true;     // else FID, FNumber and FName
  std::int32_t parent_id = 0;  // above 0: that status's descendants only
  bool include_parent = true;  // with parent_id: the status itself too
  std::string sort;            // columns with ASC/DESC; empty: by code
};

class Statuses {
 public:
  explicit Statuses(std::string descriptor) : descriptor_(std::move(descriptor)) {}

  [[nodiscard]] std::vector<Row> List(const ListOptions& options = {}) const;
  [[nodiscard]] Row Detail(std::int32_t id) const;
  [[nodiscard]] Row DetailByNumber(const std::string& number) const;

  // Adds the status `fields` describes ("FNumber", "FName",
  // "FWhetherDepr") under the status whose code is its code without the
  // last segment, and returns its id.
  std::int32_t Create(const Row& fields) const;
  // Writes the fields given; the others stay as stored. A new "FNumber"
  // moves the status with its whole subtree.
  void Update(std::int32_t id, const Row& fields) const;
  // Removes a status that no card uses and nothing lies beneath.
  void Delete(std::int32_t id) const;

 private:
  std::string descriptor_;
};

}  // namespace fastatus
