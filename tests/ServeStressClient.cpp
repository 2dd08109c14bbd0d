/*
 * Drives one worker's random mix of HTTP calls against two server instances and sorts each outcome
 * into a success, a refusal or a fault. Run repeats Step until its time is up; a step either does
 * the cross-instance check or lists the shared rows and then creates, changes or deletes. Results
 * pass through Answered, which counts the call, and successes are noted only after it returned
 * true. The records, the random generator and the name counter have no lock, so one object belongs
 * to one thread until Run has returned.
 */
#include "ServeStressClient.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "values/ComError.h"
#include "values/Text.h"

namespace fa::test {

namespace {

using Json = nlohmann::json;

constexpr const char* kJson = "application/json";

void Configure(httplib::Client& client, const std::string& token) {
  client.set_default_headers({{"Authorization", "Bearer " + token}});
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  client.set_connection_timeout(ServeStressClient::kAnswerSeconds);
  client.set_read_timeout(ServeStressClient::kAnswerSeconds);
  client.set_write_timeout(ServeStressClient::kAnswerSeconds);
}

// A field of a row as the server gives it: keyed by the column name as the
// database reports it, in whatever case that is.
const Json* FieldOf(const Json& object, std::string_view name) {
  // A body that failed to parse is no object either, so callers may pass it unchecked. The pointer
  // returned points into `object` and is good only as long as that lives.
  if (!object.is_object()) return nullptr;
  for (const auto& [key, value] : object.items()) {
    if (EqualsIgnoreCase(key, name)) return &value;
  }
  return nullptr;
}

// Parses without exceptions: a body that is not JSON, or has no whole number as its id, gives
// nullopt, which the callers turn into a fault.
std::optional<std::int32_t> IdIn(const std::string& body) {
  const Json answer = Json::parse(body, nullptr, false);
  const Json* id = FieldOf(answer, "id");
  if (id == nullptr || !id->is_number_integer()) return std::nullopt;
  return id->get<std::int32_t>();
}

// Empty when the body has no such text. That never equals a name from NextName, which starts with
// "w", so a missing name counts as a mismatch.
std::string NameIn(const std::string& body) {
  const Json record = Json::parse(body, nullptr, false);
  const Json* name = FieldOf(record, "FName");
  return name != nullptr && name->is_string() ? name->get<std::string>() : std::string();
}

std::string StatusPath(std::int32_t id) { return "/api/statuses/" + std::to_string(id); }

}  // namespace

ServeStressClient::ServeStressClient(int worker, int own_port, int other_port,
                                     const std::string& token, unsigned seed)
    : own_("127.0.0.1", own_port),
      other_("127.0.0.1", other_port),
      private_code_(PrivateCode(worker)),
      prefix_("w" + std::to_string(worker)),
      random_(seed) {
  Configure(own_, token);
  Configure(other_, token);
}

// Worker 3 gets "93". The leading 9 is what SharedRows filters on, so other clients do not pick
// the row to change or delete.
std::string ServeStressClient::PrivateCode(int worker) { return "9" + std::to_string(worker); }

void ServeStressClient::Run(double seconds) {
  // The deadline is looked at only between steps. A step under way is finished, so Run can last
  // longer by the time its calls take.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  try {
    while (std::chrono::steady_clock::now() < end) Step();
  } catch (const std::exception& error) {
    // The thread would end the whole run otherwise.
    Fault(std::string("escaped the client: ") + error.what());
  }
}

void ServeStressClient::Step() {
  // Of the eleven values 0-2 create, 3-4 rename, 5 keeps the code, 6-7 move, 8-9 delete and 10
  // cross-checks.
  const unsigned choice = random_() % 11;
  if (choice == 10) {
    CrossCheck();
    return;
  }
  // Listed afresh for each step, yet another client may change or delete the chosen row before the
  // next call. Answered counts such a refusal and does not make it a fault.
  const auto rows = SharedRows();
  if (!rows) return;
  if (choice < 3 || rows->empty()) {
    Create();
    return;
  }
  // The branch above has taken the empty list, so the modulo never divides by zero.
  const Row& row = (*rows)[random_() % rows->size()];
  if (choice < 5) {
    Change(row, "rename", std::nullopt);
  } else if (choice < 6) {
    // The code as listed: a move back when another client moved the row
    // since.
    Change(row, "keep", row.code);
  } else if (choice < 8) {
    Change(row, "move", AnyCode());
  } else {
    Delete(row);
  }
}

std::optional<std::vector<ServeStressClient::Row>> ServeStressClient::SharedRows() {
  const auto result = own_.Get("/api/statuses?columns=short");
  if (!Answered("list", result, 200)) return std::nullopt;
  const Json rows = Json::parse(result->body, nullptr, false);
  if (!rows.is_array()) {
    Fault("list 200 answered with no array");
    return std::nullopt;
  }
  std::vector<Row> shared;
  for (const Json& row : rows) {
    const Json* id = FieldOf(row, "FID");
    const Json* code = FieldOf(row, "FNumber");
    if (id == nullptr || !id->is_number_integer() || code == nullptr || !code->is_string()) {
      // A malformed row is a fault of its own; the remaining rows are still used.
      Fault("list 200 answered with a row without FID or FNumber");
      continue;
    }
    // Neither the table's row 0 nor a client's private code.
    const std::string text = code->get<std::string>();
    if (id->get<std::int32_t>() != 0 && !text.starts_with('9')) {
      shared.push_back({id->get<std::int32_t>(), text});
    }
  }
  return shared;
}

void ServeStressClient::Create() {
  // The name is new but the code is drawn at random, so it may be taken or lack its parent. Both
  // end as refusals.
  const std::string name = NextName('c');
  const auto result =
      own_.Post("/api/statuses",
                Json{{"FNumber", AnyCode()}, {"FName", name}, {"FWhetherDepr", 1}}.dump(), kJson);
  if (!Answered("create", result, 201)) return;
  if (const auto id = IdIn(result->body)) {
    record_.created.push_back({*id, name});
  } else {
    Fault("create 201 answered without an id");
  }
}

void ServeStressClient::Change(const Row& row, const char* call,
                               const std::optional<std::string>& code) {
  // Each change writes a new name, even a move, so a row's final name tells which write came last.
  const std::string name = NextName('u');
  Json body{{"FName", name}};
  if (code) body["FNumber"] = *code;
  const auto result = own_.Patch(StatusPath(row.id).c_str(), body.dump(), kJson);
  if (!Answered(call, result, 200)) return;
  // Recorded before the body is checked: the server acknowledged the change, whatever row it
  // answered with.
  record_.updated.push_back({row.id, name});
  if (!code) renames_.push_back({row.id, name});
  // The answer is the row as this call left it, not as a later call did.
  if (NameIn(result->body) != name) {
    Fault(std::string(call) + " 200 answered with a row that another call changed since");
  }
}

void ServeStressClient::Delete(const Row& row) {
  if (Answered("delete", own_.Delete(StatusPath(row.id).c_str()), 204)) {
    record_.deleted.push_back(row.id);
  }
}

// The steps depend on each other, so the first unexpected answer ends the check. That can leave
// the private row behind, and the next check's create then finds its code taken.
void ServeStressClient::CrossCheck() {
  const std::string created = NextName('c');
  const auto post = own_.Post("/api/statuses",
                              Json{{"FNumber", private_code_}, {"FName", created}}.dump(), kJson);
  if (!Answered("private create", post, 201)) return;
  const auto id = IdIn(post->body);
  if (!id) {
    Fault("private create 201 answered without an id");
    return;
  }
  record_.created.push_back({*id, created});
  const std::string path = StatusPath(*id);

  // Read at once, with no wait or retry, so an instance that serves an outdated row is caught.
  const auto seen = other_.Get(path.c_str());
  if (!Answered("read on the other server after a create", seen, 200)) return;
  if (NameIn(seen->body) != created) Fault("the other server read another name after a create");

  const std::string renamed = NextName('u');
  const auto patch = other_.Patch(path.c_str(), Json{{"FName", renamed}}.dump(), kJson);
  if (!Answered("private rename on the other server", patch, 200)) return;
  record_.updated.push_back({*id, renamed});
  renames_.push_back({*id, renamed});
  const auto seen_again = own_.Get(path.c_str());
  if (!Answered("read on the own server after the other's rename", seen_again, 200)) return;
  if (NameIn(seen_again->body) != renamed) {
    Fault("the own server read another name after the other's rename");
  }

  if (!Answered("private delete", own_.Delete(path.c_str()), 204)) return;
  record_.deleted.push_back(*id);
  Answered("read on the other server after a delete", other_.Get(path.c_str()), 404);
}

bool ServeStressClient::Answered(const char* call, const httplib::Result& result, int expected) {
  ++record_.calls;
  if (!result) {
    Fault(std::string(call) + " not answered: " + httplib::to_string(result.error()));
    return false;
  }
  if (result->status == expected) return true;
  const std::string head = std::string(call) + " " + std::to_string(result->status) + " ";
  const Json body = Json::parse(result->body, nullptr, false);
  // The contains() tests must come first: operator[] on a const object needs the key to exist.
  const bool component_error = body.is_object() && body.contains("number") &&
                               body["number"].is_number_integer() && body.contains("source") &&
                               body["source"].is_string() && body.contains("description") &&
                               body["description"].is_string();
  if (!component_error) {
    Fault(head + "answered, not with an error of the component's: " + result->body.substr(0, 200));
    return false;
  }
  // Read as 64 bits and then narrowed, so a number sent unsigned keeps its bits: 2147500037
  // becomes -2147467259.
  const ComError error(static_cast<std::int32_t>(body["number"].get<std::int64_t>()),
                       body["source"].get<std::string>(), body["description"].get<std::string>());
  ++record_.refused[head + RefusalKind(error)];
  return false;
}

// Both kinds share one counter: worker 2 writes "w2c1", then "w2u2". No name repeats within a
// client.
std::string ServeStressClient::NextName(char kind) {
  return prefix_ + kind + std::to_string(++names_);
}

const std::string& ServeStressClient::AnyCode() {
  const auto& codes = StressCodes();
  return codes[random_() % codes.size()];
}

}  // namespace fa::test
