// A typed ODBC handle. The type is part of the wrapper's type, so every call
// that needs the (handle type, handle) pair - above all the reading of
// diagnostics - gets a matching pair.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <utility>

#include "providers/OdbcLink.h"

namespace fa {

template <SQLSMALLINT kType>
class OdbcHandle;

using EnvironmentHandle = OdbcHandle<SQL_HANDLE_ENV>;
using ConnectionHandle = OdbcHandle<SQL_HANDLE_DBC>;
using StatementHandle = OdbcHandle<SQL_HANDLE_STMT>;

// Whether SQL_NO_DATA is the normal end of something (a fetch, the results
// of a batch, a searched UPDATE that matched nothing) or a failure.
enum class NoData { kIsFailure, kIsNormal };

// The one place where the return code of an ODBC call is judged. Returns
// `rc` when the call succeeded (SQL_SUCCESS_WITH_INFO included) or returned
// SQL_NO_DATA where that is normal; otherwise raises DatabaseError with one
// record per diagnostic record of `handle` (none needed: a record is made up
// when the driver left none). A record that tells of a lost connection
// (SQLSTATE class 08, or PostgreSQL's 57P01/57P02) marks `link` lost.
// Use OdbcHandle::Check, which supplies a matching type and handle.
SQLRETURN CheckOdbcReturn(SQLRETURN rc, NoData no_data, SQLSMALLINT handle_type, SQLHANDLE handle,
                          OdbcLink* link);

namespace odbc_detail {
struct NoParent {};
template <SQLSMALLINT kType>
struct ParentOf {
  using Type = NoParent;
};
template <>
struct ParentOf<SQL_HANDLE_DBC> {
  using Type = EnvironmentHandle;
};
template <>
struct ParentOf<SQL_HANDLE_STMT> {
  using Type = ConnectionHandle;
};
}  // namespace odbc_detail

template <SQLSMALLINT kType>
class OdbcHandle {
 public:
  using Parent = typename odbc_detail::ParentOf<kType>::Type;

  // Allocates an environment. Raises DatabaseError.
  OdbcHandle() requires(kType == SQL_HANDLE_ENV) {
    Check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle_));
  }

  // Allocates a handle under `parent` and keeps the parent alive as long as
  // this handle, so handles are always freed child first whatever order
  // their owners go in. A connection gets a link of its own; a statement
  // reports to its connection's. Raises DatabaseError.
  explicit OdbcHandle(std::shared_ptr<const Parent> parent) requires(kType != SQL_HANDLE_ENV)
      : parent_(std::move(parent)) {
    if constexpr (kType == SQL_HANDLE_DBC) {
      link_ = std::make_shared<OdbcLink>();
    } else {
      link_ = parent_->link_;
    }
    parent_->Check(SQLAllocHandle(kType, parent_->Get(), &handle_));
  }

  OdbcHandle(const OdbcHandle&) = delete;
  OdbcHandle& operator=(const OdbcHandle&) = delete;

  ~OdbcHandle() {
    if (handle_ == SQL_NULL_HANDLE) return;
    // Nothing can be done about a failure while letting go; a connection
    // that was never opened answers SQLDisconnect with an error, harmlessly.
    if constexpr (kType == SQL_HANDLE_DBC) SQLDisconnect(handle_);
    SQLFreeHandle(kType, handle_);
  }

  [[nodiscard]] SQLHANDLE Get() const { return handle_; }

  // The link of the connection this handle belongs to. REQUIRES: not an
  // environment.
  [[nodiscard]] OdbcLink& Link() const { return *link_; }

  // Judges the return code of a call made on this handle; see CheckOdbcReturn.
  SQLRETURN Check(SQLRETURN rc, NoData no_data = NoData::kIsFailure) const {
    return CheckOdbcReturn(rc, no_data, kType, handle_, link_.get());
  }

 private:
  template <SQLSMALLINT>
  friend class OdbcHandle;

  std::shared_ptr<const Parent> parent_;
  std::shared_ptr<OdbcLink> link_;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

}  // namespace fa
