#include "admin/TokenStore.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "ado/AdoConstants.h"
#include "ado/BoundCommand.h"
#include "ado/Connection.h"
#include "data/CParse.h"
#include "runtime/TransactionScope.h"
#include "values/CivilDate.h"
#include "values/ComError.h"
#include "values/Text.h"

namespace fa {

namespace {

constexpr const char* kSource = "fastatus.TokenStore";
constexpr std::string_view kPrefix = "fa_";
constexpr std::size_t kSecretBytes = 32;  // 256 bits
constexpr std::size_t kSecretDigits = 2 * kSecretBytes;
constexpr std::size_t kMaxIdDigits = 10;  // 2147483647
// The longest text that can be a token; anything longer is refused unread.
constexpr std::size_t kMaxTokenLength = kPrefix.size() + kMaxIdDigits + 1 + kSecretDigits;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLowerHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }

// The lower-case hex digits of `bytes`.
std::string Hex(const unsigned char* bytes, std::size_t size) {
  // Room for the terminating NUL that OpenSSL writes (and counts).
  std::string text(2 * size + 1, '\0');
  if (OPENSSL_buf2hexstr_ex(text.data(), text.size(), nullptr, bytes, static_cast<long>(size),
                            '\0') != 1) {
    throw ComError(kErrFail, kSource, "Cannot encode bytes as hex");
  }
  text.resize(2 * size);
  return ToLowerAscii(text);
}

// A new secret as hex: kSecretBytes bytes from the kernel's random source,
// which blocks only until it is seeded once after boot.
std::string NewSecret() {
  std::array<unsigned char, kSecretBytes> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw ComError(kErrFail, kSource, "The system gives no random bytes");
    filled += static_cast<std::size_t>(got);
  }
  std::string secret = Hex(bytes.data(), bytes.size());
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return secret;
}

// What the table keeps of a secret: the hex of its SHA-256.
std::string SecretHash(std::string_view secret) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(secret.data(), secret.size(), digest.data(), &length, EVP_sha256(), nullptr) !=
      1) {
    throw ComError(kErrFail, kSource, "Cannot compute SHA-256");
  }
  return Hex(digest.data(), length);
}

struct ParsedToken {
  std::int32_t id;
  std::string_view secret;
};

// "fa_<id>_<secret>" taken apart: the id a positive int32 in decimal
// without leading zeros, the secret exactly kSecretDigits lower-case hex
// digits. One spelling for each token, so nothing but the issued text is
// ever looked up. None for anything else.
std::optional<ParsedToken> ParseToken(std::string_view token) {
  if (token.size() > kMaxTokenLength || !token.starts_with(kPrefix)) return std::nullopt;
  token.remove_prefix(kPrefix.size());
  const std::size_t separator = token.find('_');
  if (separator == std::string_view::npos || separator == 0 || separator > kMaxIdDigits) {
    return std::nullopt;
  }
  const std::string_view digits = token.substr(0, separator);
  const std::string_view secret = token.substr(separator + 1);
  if (digits.front() == '0' || !std::all_of(digits.begin(), digits.end(), IsDigit)) {
    return std::nullopt;
  }
  if (secret.size() != kSecretDigits ||
      !std::all_of(secret.begin(), secret.end(), IsLowerHexDigit)) {
    return std::nullopt;
  }
  std::int32_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return ParsedToken{id, secret};
}

// The current time in UTC to the second: the same on every engine, whatever
// the time zone of the server or its session.
Date NowUtc() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto today = floor<days>(now);
  return DateOf(today.time_since_epoch().count() - kEpochOffset,
                static_cast<double>((now - today).count()));
}

// "YYYY-MM-DD HH:MM:SS" of a timestamp column; a driver that hands back
// text gives it as it is.
std::string TimestampText(const Variant& value) {
  if (const auto* date = std::get_if<Date>(&value.Raw())) {
    if (const std::optional<CivilTimestamp> parts = SplitDate(*date)) {
      char text[32];
      std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02u:%02u:%02u",
                    static_cast<long long>(parts->date.year), parts->date.month, parts->date.day,
                    parts->Hour(), parts->Minute(), parts->Second());
      return text;
    }
  }
  return value.IsNull() ? std::string() : value.ToText();
}

std::size_t CharacterCount(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::shared_ptr<Connection> Open(const std::string& connect_string) {
  auto connection = Connection::Create();
  connection->Open(connect_string);
  return connection;
}

}  // namespace

TokenStore::TokenStore(std::string descriptor) {
  connect_string_ = CParse::ConnectStringOf(descriptor);
}

NewToken TokenStore::Add(std::int32_t user_id, const std::string& note) const {
  if (CharacterCount(note) > kMaxNoteLength) {
    throw ComError(
        kErrValueTooLong, kSource,
        "A token's note holds at most " + std::to_string(kMaxNoteLength) + " characters");
  }
  const std::string secret = NewSecret();
  const std::string hash = SecretHash(secret);
  TransactionScope scope;
  const auto connection = Open(connect_string_);
  BoundCommand(connection,
               "INSERT INTO t_ApiToken (FTokenHash, FUserID, FNote, FCreated, FRevoked) "
               "VALUES (?, ?, ?, ?, 0)")
      .Bind(hash)
      .Bind(user_id)
      .Bind(note)
      .Bind(Variant(NowUtc()), ado::adDBTimeStamp, 16)
      .Run();
  // The hash is unique (the table's constraint), so it finds the row just
  // written on every engine alike, without a dialect's way of returning a
  // new key.
  const auto rows = BoundCommand(connection, "SELECT FID FROM t_ApiToken WHERE FTokenHash = ?")
                        .Bind(hash)
                        .Query();
  const std::int32_t id = rows->GetFields().Item(std::size_t{0}).Value().ToInt32();
  rows->Close();
  scope.Complete();
  return NewToken{id, std::string(kPrefix) + std::to_string(id) + "_" + secret};
}

std::vector<TokenInfo> TokenStore::List() const {
  const auto rows = BoundCommand(Open(connect_string_),
                                 "SELECT FID, FUserID, FNote, FCreated, FRevoked FROM t_ApiToken "
                                 "ORDER BY FID")
                        .Query();
  std::vector<TokenInfo> tokens;
  for (; !rows->Eof(); rows->MoveNext()) {
    const auto row = rows->CurrentRow();
    tokens.push_back(TokenInfo{row[0].ToInt32(), row[1].ToInt32(),
                               row[2].IsNull() ? std::string() : row[2].ToText(),
                               TimestampText(row[3]), row[4].ToInt32() != 0});
  }
  return tokens;
}

bool TokenStore::Revoke(std::int32_t id) const {
  return BoundCommand(Open(connect_string_), "UPDATE t_ApiToken SET FRevoked = 1 WHERE FID = ?")
             .Bind(id)
             .Run() > 0;
}

std::optional<std::int32_t> TokenStore::Authenticate(std::string_view token) const {
  const std::optional<ParsedToken> parsed = ParseToken(token);
  if (!parsed) return std::nullopt;
  const auto rows = BoundCommand(Open(connect_string_),
                                 "SELECT FTokenHash, FUserID, FRevoked FROM t_ApiToken "
                                 "WHERE FID = ?")
                        .Bind(parsed->id)
                        .Query();
  if (rows->Eof()) return std::nullopt;
  const auto row = rows->CurrentRow();
  const std::string stored = row[0].IsNull() ? std::string() : row[0].ToText();
  const std::string presented = SecretHash(parsed->secret);
  // Constant time: how far a guess matches must not show in how long the
  // answer takes.
  const bool matches = stored.size() == presented.size() &&
                       CRYPTO_memcmp(stored.data(), presented.data(), presented.size()) == 0;
  if (!matches || row[2].ToInt32() != 0) return std::nullopt;
  return row[1].ToInt32();
}

}  // namespace fa
