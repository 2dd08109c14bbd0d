/*
 * Resolves a connection string to a shared provider object. Built-in names are tried first, then
 * the ODBC fallback for strings without a provider, then the names added at run time. Those sit in
 * one mutex-guarded map of unowned pointers, which a Registration enters on construction and
 * leaves on destruction.
 */
#include "providers/ProviderFactory.h"

#include <map>
#include <mutex>

#include "ado/ConnectionString.h"
#include "providers/OdbcProvider.h"
#include "providers/PostgresConnection.h"
#include "providers/PostgresProvider.h"
#include "providers/SqliteProvider.h"

namespace fa {

namespace {

// Must list the names ForConnectString compares before its lookup: a provider registered under one
// of them would never be reached.
bool IsBuiltInName(std::string_view name) {
  return EqualsIgnoreCase(name, "SQLite") || EqualsIgnoreCase(name, "PostgreSQL") ||
         EqualsIgnoreCase(name, "MSDASQL");
}

// The providers registered by name. Lookups take the lock too: a
// registration may end on another thread at any time.
class RegisteredProviders {
 public:
  static RegisteredProviders& Instance() {
    static RegisteredProviders registered;
    return registered;
  }

  // False when the name is taken, in any case.
  bool Add(const std::string& name, Provider& provider) {
    const std::lock_guard lock(mutex_);
    // The map's keys are case-sensitive, so emplace alone would accept "Fake" beside "fake".
    // Checking under the same lock as the insertion keeps two threads from both taking a name.
    if (FindLocked(name) != nullptr) return false;
    providers_.emplace(name, &provider);
    return true;
  }

  void Remove(const std::string& name) {
    const std::lock_guard lock(mutex_);
    providers_.erase(name);
  }

  Provider* Find(const std::string& name) {
    const std::lock_guard lock(mutex_);
    return FindLocked(name);
  }

 private:
  // The caller holds mutex_, which is not recursive, so locking again here would deadlock.
  Provider* FindLocked(const std::string& name) const {
    for (const auto& [registered_name, provider] : providers_) {
      if (EqualsIgnoreCase(registered_name, name)) return provider;
    }
    return nullptr;
  }

  std::mutex mutex_;
  std::map<std::string, Provider*> providers_;
};

}  // namespace

Provider& ProviderFactory::ForConnectString(const std::string& connect_string) {
  static SqliteProvider sqlite;
  static OdbcProvider odbc;
  static PostgresProvider postgres;
  const ConnectionString settings(connect_string);
  const std::string name = settings.GetOr("Provider", "");
  if (EqualsIgnoreCase(name, "SQLite")) return sqlite;
  if (EqualsIgnoreCase(name, "PostgreSQL")) return postgres;
  if (EqualsIgnoreCase(name, "MSDASQL")) return odbc;
  // Only a missing or empty name falls back to ODBC: "Provider=Foo;Driver=X" goes on to the
  // registered names and raises an error if Foo is not among them.
  if (name.empty() && (settings.Get("Driver") || settings.Get("DSN"))) return odbc;
  if (!name.empty()) {
    if (Provider* registered = RegisteredProviders::Instance().Find(name)) return *registered;
  }
  throw ComError(kErrAdoProviderNotFound, "ADODB.Connection",
                 "Provider cannot be found. It may not be properly installed." +
                     (name.empty() ? std::string(" The connection string names no provider.")
                                   : " (" + name + ")"));
}

ProviderFactory::Registration::Registration(std::string name, Provider& provider)
    : name_(std::move(name)) {
  // Add runs last, so only a usable name is entered. When this throws, the destructor does not
  // run, and the entry of whoever holds the name stays.
  if (name_.empty() || IsBuiltInName(name_) ||
      !RegisteredProviders::Instance().Add(name_, provider)) {
    throw ComError(kErrInvalidProcedureCall, "ProviderFactory",
                   "The provider name '" + name_ + "' is empty, built in or registered already");
  }
}

ProviderFactory::Registration::~Registration() { RegisteredProviders::Instance().Remove(name_); }

Provider& Provider::ForConnectString(const std::string& connect_string) {
  return ProviderFactory::ForConnectString(connect_string);
}

// Reaches PostgreSQL connections only.
void Provider::CancelRunningStatements() noexcept { PostgresConnection::CancelAll(); }

}  // namespace fa
