/*
 * Picks the schema script by the connection's dialect and executes it in one call.
 */
#include "data/SchemaInstaller.h"

#include "data/CDataSource.h"

namespace fa {

void SchemaInstaller::Install(Connection& connection) {
  connection.Execute(CDataSource::DialectOf(connection).SchemaScript());
}

}  // namespace fa
