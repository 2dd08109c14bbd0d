// Bearer tokens of the HTTP service, kept in t_ApiToken. A token reads
// "fa_<id>_<secret>": the id selects its row, the secret (256 bits from the
// operating system, 64 lower-case hex digits) proves it. The table keeps
// only the SHA-256 of the secret, so that whoever reads the table (or a
// backup of it) cannot present any token.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fa {

// A token just made: the only time its text exists outside the caller.
struct NewToken {
  std::int32_t id;
  std::string token;
};

// What may be shown of a token: never its text nor its hash.
struct TokenInfo {
  std::int32_t id;
  std::int32_t user_id;
  std::string note;
  std::string created;  // UTC, "YYYY-MM-DD HH:MM:SS"
  bool revoked;
};

// Every method opens a connection of its own (joining the thread's
// transaction when one is open), so any thread may call, and a store may be
// shared by threads.
class TokenStore {
 public:
  // `descriptor`: a connection descriptor as every command takes it
  // ("ConnectString={...};UserID=...;LANGUAGE=..."); its ConnectString is
  // the database used. Raises ComError kErrInvalidProcedureCall when it
  // names no ConnectString, kErrDuplicateKey when a key comes twice.
  explicit TokenStore(std::string descriptor);

  // Makes a token for `user_id`, stored with `note` and the current time.
  // Returns its id and its text, which nothing can show again.
  // REQUIRES: no transaction of the caller's is open on this thread.
  // Raises ComError kErrValueTooLong when `note` has more than 255
  // characters, kErrFail when the system gives no random bytes, and the
  // database's errors.
  NewToken Add(std::int32_t user_id, const std::string& note) const;

  // Every token, revoked ones included, ordered by id. Raises the
  // database's errors.
  std::vector<TokenInfo> List() const;

  // Marks the token revoked (for good: a revoked token is never valid
  // again). Returns false when there is no token `id`; true when there is,
  // revoked before or not. Raises the database's errors.
  bool Revoke(std::int32_t id) const;

  // The user id of a valid, unrevoked token; none for anything else
  // (malformed text, unknown id, wrong secret, revoked). The secret is
  // compared in constant time. Never raises for the token's text; raises
  // the database's errors.
  std::optional<std::int32_t> Authenticate(std::string_view token) const;

  // Longest note Add accepts, in characters (the column's length).
  static constexpr std::size_t kMaxNoteLength = 255;

 private:
  std::string connect_string_;
};

}  // namespace fa
