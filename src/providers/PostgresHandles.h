// Owners of libpq objects: each is released when its owner goes.
#pragma once

#include <libpq-fe.h>

#include <memory>

namespace fa {

struct PgConnectionCloser {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
using PgConnectionPtr = std::unique_ptr<PGconn, PgConnectionCloser>;

struct PgResultClearer {
  void operator()(PGresult* result) const { PQclear(result); }
};
using PgResultPtr = std::unique_ptr<PGresult, PgResultClearer>;

struct PgCancelFreer {
  void operator()(PGcancel* cancel) const { PQfreeCancel(cancel); }
};
using PgCancelPtr = std::unique_ptr<PGcancel, PgCancelFreer>;

}  // namespace fa
