#include "data/CDataSource.h"

#include "platform/AdoConstants.h"
#include "platform/ComError.h"

namespace fa {

const CParse& CDataSource::Parser() const {
  if (!ParseObject) {
    throw ComError(kErrInvalidProcedureCall, "CDataSource", "The data source has no descriptor");
  }
  return *ParseObject;
}

std::string CDataSource::ConnectString() const { return Parser().ConStr(); }

std::shared_ptr<fa::Connection> CDataSource::Connection() const {
  auto connection = fa::Connection::Create();
  connection->Open(ConnectString());
  const std::string isolation = DialectOf(*connection).IsolationStatement(is_read_only_);
  if (!isolation.empty()) connection->Execute(isolation);
  connection->SetCursorLocation(ado::adUseClient);
  connection->SetCommandTimeout(0);
  return connection;
}

const Dialect& CDataSource::DialectOf(fa::Connection& connection) {
  return Dialect::ForProduct(connection.ProductName());
}

}  // namespace fa
