#include "ScratchPostgresDatabase.h"

#include <iostream>

#include "PostgresServer.h"
#include "UniqueName.h"
#include "ado/Connection.h"

namespace fa::testkit {

namespace {

// Runs `sql` on the server's maintenance database, outside any transaction
// (CREATE and DROP DATABASE refuse to run inside one).
void OnServer(const std::string& sql) {
  const auto connection = Connection::Create();
  connection->Open(PostgresServer::NativeConnectString("postgres"));
  connection->Execute(sql);
}

}  // namespace

ScratchPostgresDatabase::ScratchPostgresDatabase(const std::string& prefix)
    : name_(UniqueName(prefix)) {
  OnServer("CREATE DATABASE " + name_ + " ENCODING 'UTF8'");
}

ScratchPostgresDatabase::~ScratchPostgresDatabase() {
  try {
    OnServer("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (const std::exception& error) {
    std::cerr << "cannot drop the database " << name_ << ": " << error.what() << '\n';
  }
}

}  // namespace fa::testkit
