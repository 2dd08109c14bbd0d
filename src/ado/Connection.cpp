#include "ado/Connection.h"

#include <algorithm>
#include <cctype>

#include "ado/AdoConstants.h"
#include "ado/SessionPool.h"
#include "runtime/Transaction.h"
#include "values/Text.h"

namespace fa {

namespace {

// ADO hands a user id and password of Open to the provider; ours take them
// as connection string entries.
std::string WithCredentials(std::string connect_string, const std::string& user_id,
                            const std::string& password) {
  // Separates the new entries from the last one: "A=1" becomes "A=1;" before UID is added.
  if (!connect_string.empty() && connect_string.back() != ';') connect_string += ';';
  if (!user_id.empty()) connect_string += "UID={" + user_id + "};";
  if (!password.empty()) connect_string += "PWD={" + password + "};";
  return connect_string;
}

}  // namespace

void ConnectionProperties::Refresh() {
  values_.clear();
  // Names are stored in upper case and looked up the same way, so Item and Has ignore ASCII case.
  for (auto& [name, value] : session_->Properties()) values_[ToUpperAscii(name)] = std::move(value);
}

Variant ConnectionProperties::Item(const std::string& name) const {
  const auto it = values_.find(ToUpperAscii(name));
  if (it == values_.end()) {
    throw ComError(kErrAdoItemNotFound, "ADODB.Properties",
                   "Item cannot be found in the collection corresponding to the requested name "
                   "or ordinal: " +
                       name);
  }
  return it->second;
}

bool ConnectionProperties::Has(const std::string& name) const {
  return values_.count(ToUpperAscii(name)) != 0;
}

std::shared_ptr<Session> Connection::SessionFor(const std::string& connect_string) {
  Transaction* transaction = Transaction::Current();
  if (transaction == nullptr) return SessionPool::Instance().Acquire(connect_string);
  // Only sessions are enlisted under a connection string.
  if (auto enlisted = std::static_pointer_cast<Session>(transaction->Find(connect_string))) {
    return enlisted;
  }
  std::shared_ptr<Session> session = SessionPool::Instance().Acquire(connect_string);
  if (transaction->IsBatch()) {
    session->BeginBatch();
  } else {
    session->Begin(/*for_writing=*/true);
  }
  transaction->Enlist(connect_string, session);
  return session;
}

std::shared_ptr<Connection> Connection::Create() {
  return std::shared_ptr<Connection>(new Connection());  // NOLINT: private constructor
}

void Connection::Open(const std::string& connect_string, const std::string& user_id,
                      const std::string& password, std::int32_t /*options*/) {
  const bool credentials = !user_id.empty() || !password.empty();
  const std::string full =
      credentials ? WithCredentials(connect_string, user_id, password) : connect_string;
  try {
    session_ = SessionFor(full);
  } catch (const DatabaseError& error) {
    // The error's records are copied into the connection's own list before the rethrow, so the
    // caller can still read them there after catching it.
    errors_.Replace(error.Records());
    throw;
  }
  // Keeps the string as the caller gave it, without the user id and password that `full` may
  // carry.
  connect_string_ = connect_string;
  properties_ = std::make_unique<ConnectionProperties>(session_.get());
}

void Connection::Close() {
  // The properties hold a bare pointer to the session, so they are dropped before it.
  properties_.reset();
  session_.reset();
}

Session& Connection::SessionRef() {
  if (!session_) {
    throw ComError(kErrAdoObjectClosed, "ADODB.Connection",
                   "Operation is not allowed when the object is closed.");
  }
  return *session_;
}

void Connection::Execute(std::string_view sql, std::int64_t* records_affected,
                         std::int32_t /*options*/) {
  const std::int64_t count = RunCommand([&](Session& session) { return session.Execute(sql, {}); });
  // Written only once the statement has succeeded; a failure leaves the caller's variable alone.
  if (records_affected != nullptr) *records_affected = count;
}

void Connection::ApplySetting(const std::string& name, const std::string& statement) {
  Run([&](Session& session) {
    if (session.HasSetting(name, statement)) return;
    // Statements held earlier must run under the settings they were issued with, so they go out
    // before this one changes.
    session.SendHeld();  // as RunCommand does; a setting already made sends nothing
    session.Execute(statement, {});
    // Noted only after the statement succeeded: a setting that failed is tried again at the next
    // call.
    session.NoteSetting(name, statement);
  });
}

ConnectionProperties& Connection::Properties() {
  // Called for its check alone: on a closed connection `properties_` is null, and this raises
  // before it is dereferenced.
  SessionRef();
  return *properties_;
}

std::string Connection::ProductName() {
  return Run([](Session& session) { return session.ProductName(); });
}

}  // namespace fa
