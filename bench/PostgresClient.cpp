/*
 * Turns libpq's status codes into exceptions with the server's message; handles are owned before
 * their status is checked, so a throw still frees them.
 */
#include "PostgresClient.h"

#include <stdexcept>

namespace fa::bench {

PgConnection PgConnect(const std::string& conninfo) {
  PgConnection connection(PQconnectdb(conninfo.c_str()));
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    throw std::runtime_error(std::string("postgresql: ") + PQerrorMessage(connection.get()));
  }
  return connection;
}

bool PgSucceeded(const PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN;
}

PgResult PgCheck(PGconn* connection, PGresult* raw) {
  PgResult result(raw);
  if (!PgSucceeded(result.get())) {
    throw std::runtime_error(std::string("postgresql: ") + PQerrorMessage(connection));
  }
  return result;
}

void PgExec(PGconn* connection, const std::string& sql) {
  PgCheck(connection, PQexec(connection, sql.c_str()));
}

PgRollbackGuard::~PgRollbackGuard() {
  if (dismissed_) return;
  ++round_trips_;
  // The result is cleared unchecked, because PgCheck could throw, and an exception leaving a
  // destructor ends the process.
  PQclear(PQexec(connection_, "ROLLBACK"));
}

}  // namespace fa::bench
