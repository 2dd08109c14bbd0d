// Creates the component's tables and seed data where they are absent.
#pragma once

#include "ado/Connection.h"

namespace fa {

class SchemaInstaller {
 public:
  // Runs the schema script of the connection's product: creates every
  // absent table and index and adds the seed rows that are missing. Running
  // it again changes nothing. Raises the database's error.
  static void Install(Connection& connection);
};

}  // namespace fa
