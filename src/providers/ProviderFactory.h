// Chooses the provider that a connection string names.
#pragma once

#include <string>

#include "ado/Provider.h"

namespace fa {

class ProviderFactory {
 public:
  // "Provider=SQLite" gives the native SQLite provider, "Provider=PostgreSQL"
  // the native PostgreSQL one; "Provider=MSDASQL", or no provider with a
  // "Driver" or "DSN" entry, gives ODBC; a name registered through a live
  // Registration gives the provider registered under it. Raises ComError
  // 3706 for any other.
  static Provider& ForConnectString(const std::string& connect_string);

  // Makes "Provider=<name>" open `provider` for as long as the object lives,
  // so that a host or a test can put a provider of its own (a decorator in
  // front of a real one, say) behind the ordinary connection strings.
  // REQUIRES: `provider` outlives the registration and every session it
  // opened; no other live registration has `name`; `name` is none of the
  // built-in names. Raises ComError 5 when the name is taken.
  // Thread-safe.
  class Registration {
   public:
    Registration(std::string name, Provider& provider);
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

   private:
    std::string name_;
  };
};

}  // namespace fa
