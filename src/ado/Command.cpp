/*
 * Keeps a statement text, its parameters and a connection, and passes them to the connection's
 * session. Execute and Hold both take a snapshot of the parameters through Parameters::Bound and
 * both need an open connection, which RequireConnection checks. Execute answers at once, with
 * either a count or a recordset, while Hold returns an answer to be read later.
 */
#include "ado/Command.h"

#include "ado/AdoConstants.h"

namespace fa {

void Parameters::Delete(std::size_t index) {
  // The index is unsigned, so Count() - 1 on an empty list wraps to the largest value and raises
  // here too.
  if (index >= items_.size()) {
    throw ComError(kErrAdoItemNotFound, "ADODB.Parameters",
                   "Item cannot be found in the collection corresponding to the requested name "
                   "or ordinal.");
  }
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

const std::shared_ptr<Parameter>& Parameters::Item(std::size_t index) const {
  if (index >= items_.size()) {
    throw ComError(kErrAdoItemNotFound, "ADODB.Parameters",
                   "Item cannot be found in the collection corresponding to the requested name "
                   "or ordinal.");
  }
  return items_[index];
}

std::vector<BoundParameter> Parameters::Bound() const {
  std::vector<BoundParameter> bound;
  bound.reserve(items_.size());
  for (const auto& item : items_) {
    // Name and direction are left behind: the session gets value, type and size, and the place in
    // the list is what ties a value to its marker.
    bound.push_back(BoundParameter{item->Value(), item->Type(), item->Size()});
  }
  return bound;
}

std::shared_ptr<Command> Command::Create() {
  return std::shared_ptr<Command>(new Command());  // NOLINT: private constructor
}

void Command::SetActiveConnection(std::shared_ptr<Connection> connection) {
  connection_ = std::move(connection);
}

void Command::SetActiveConnection(const std::string& connect_string) {
  auto connection = Connection::Create();
  // Opened before it is assigned: when Open raises, the command keeps the connection it had.
  connection->Open(connect_string);
  connection_ = std::move(connection);
}

std::shared_ptr<Parameter> Command::CreateParameter(const std::string& name, std::int32_t type,
                                                    std::int32_t direction, std::int32_t size,
                                                    Variant value) {
  return std::make_shared<Parameter>(name, type, direction, size, std::move(value));
}

Connection& Command::RequireConnection() const {
  if (!connection_ || !connection_->IsOpen()) {
    throw ComError(kErrAdoInvalidConnection, "ADODB.Command",
                   "The connection cannot be used to perform this operation. It is either closed "
                   "or invalid in this context.");
  }
  return *connection_;
}

std::shared_ptr<Recordset> Command::Execute(std::int64_t* records_affected,
                                            std::int32_t /*options*/) {
  Connection& connection = RequireConnection();
  const std::vector<BoundParameter> bound = parameters_.Bound();
  // The pointer chooses the path as well as receiving the count. If the statement raises, the
  // caller's variable is not written.
  if (records_affected != nullptr) {
    *records_affected =
        connection.RunCommand([&](Session& session) { return session.Execute(text_, bound); });
    return nullptr;
  }
  // Read once, so that the way the rows are fetched and the recordset built on them follow the
  // same location.
  const std::int32_t location = connection.CursorLocation();
  std::unique_ptr<Cursor> cursor = connection.RunCommand([&](Session& session) {
    return location == ado::adUseClient ? session.QueryWhole(text_, bound)
                                        : session.Query(text_, bound);
  });
  return Recordset::FromCursor(connection_, std::move(cursor), location);
}

std::shared_ptr<HeldAnswer> Command::Hold(HeldKind kind) {
  const std::vector<BoundParameter> bound = parameters_.Bound();
  // Run rather than RunCommand, which first sends what is held: held statements could then never
  // gather into one exchange.
  return RequireConnection().Run(
      [&](Session& session) { return session.Hold(kind, text_, bound); });
}

}  // namespace fa
