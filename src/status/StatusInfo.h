// The reading class of usage statuses ("OrvFAStatus.StatusInfo"). Every
// method takes the caller's connection descriptor, checks the right to read
// (0x200000), and writes nothing. It joins the caller's transaction when
// there is one and needs none of its own.
//
// The outside components must be registered before the first call (a host
// calls DefaultComponents::Register() once, or registers its own).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ado/Recordset.h"
#include "interfaces/PropertyDictionary.h"

namespace fa {

class StatusInfo {
 public:
  // Keeps nothing between calls: each call works on what its descriptor
  // names, so one object serves any number of databases and users.
  StatusInfo() = default;

  // The statuses (never the one with FID 0), sorted by `sort` (column names
  // of t_FAStatus with ASC/DESC; empty: FNumber), as an open read-only
  // recordset that the caller owns. `options` 0 or 1 selects FID, FNumber
  // and FName, any other value all columns. `parent_id` above 0 keeps the
  // descendants of that status, and the status itself when
  // `include_parent` is 1. `cursor_location` 3 holds the rows in memory,
  // 2 fetches them as the caller moves. Raises ComError 5 for a sort text
  // that is not a list of columns.
  std::shared_ptr<Recordset> GetList(const std::string& dsn, std::int32_t options = 0,
                                     std::int32_t parent_id = 0, const std::string& sort = {},
                                     std::int32_t include_parent = 1,
                                     std::int32_t cursor_location = 3);

  // The status with this FID as a dictionary of its columns, line breaks
  // removed from texts. Raises ComError 5 "ID=<id>的使用状态没有找到！"
  // (translated) when there is none.
  std::shared_ptr<PropertyDictionary> GetDetail(const std::string& dsn, std::int32_t status_id);

  // The status whose code is exactly `number`, in the same form. Raises
  // ComError 5 "编码为'<number>'的使用状态没有找到!" (translated) when
  // there is none.
  std::shared_ptr<PropertyDictionary> GetDetailByNumber(const std::string& dsn,
                                                        const std::string& number);
};

}  // namespace fa
