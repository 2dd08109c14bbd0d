// A small example tree of usage statuses for a new database.
#pragma once

#include "ado/Connection.h"

namespace fa::cli {

class SampleTree {
 public:
  // Adds the example statuses when the table holds none; returns how many
  // were added. Raises the database's error.
  static int AddIfEmpty(Connection& connection);
};

}  // namespace fa::cli
