/*
 * Opens a new SqliteSession per call; the provider keeps no state.
 */
#include "providers/SqliteProvider.h"

#include "providers/SqliteSession.h"

namespace fa {

std::unique_ptr<Session> SqliteProvider::Open(const std::string& connect_string) {
  return SqliteSession::Open(connect_string);
}

}  // namespace fa
