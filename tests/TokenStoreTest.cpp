// Bearer tokens on every engine: a token made by Add proves its user until
// revoked; the table never holds a token; nothing else passes, and no text
// presented as a token makes the store raise.
#include "admin/TokenStore.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <regex>

#include "TestDatabases.h"
#include "ado/BoundCommand.h"
#include "values/ComError.h"

namespace fa {
namespace {

// The secret of "fa_<id>_<secret>".
std::string SecretOf(const std::string& token) { return token.substr(token.rfind('_') + 1); }

// Computes the digest apart from the store, so the test compares the stored column with an
// independent result.
std::string Sha256Hex(const std::string& text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  // Sets length to the digest's real size, 32 bytes for SHA-256, though the buffer has room for
  // the largest digest. The loop therefore yields 64 characters.
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
  std::string hex;
  // Two hex digits and the terminating null. The format pads small bytes, so 10 becomes "0a" and
  // not "a".
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

// The current UTC time as List shows it.
std::string UtcNowText() {
  // The fields run from year to second at fixed width, so comparing two such texts as strings also
  // compares them in time. The listing test depends on this.
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

class TokenStoreTest : public test::SchemaTest {
 protected:
  // Builds a new store on each call, all on the test's one database, so a token added through one
  // and accepted by another must have been kept in the database.
  [[nodiscard]] TokenStore Store() const { return TokenStore(db_->Descriptor()); }

  // Every value of every row of t_ApiToken, as text.
  [[nodiscard]] std::vector<std::string> TableText() const {
    // Selects all columns rather than naming them, so a column added later is searched for the
    // secret too.
    const auto rows = BoundCommand(db_->Open(), "SELECT * FROM t_ApiToken").Query();
    std::vector<std::string> values;
    for (; !rows->Eof(); rows->MoveNext()) {
      for (const Variant& value : rows->CurrentRow()) {
        values.push_back(value.IsNull() ? "" : value.ToText());
      }
    }
    return values;
  }
};

TEST_P(TokenStoreTest, AddedTokensProveTheirUsers) {
  const TokenStore store = Store();
  const NewToken first = store.Add(7, "build server");
  const NewToken second = store.Add(8, "");
  // The id has no leading zero and the secret is exactly 64 lowercase hex digits. The group
  // captures the id, so "fa_12_" followed by a secret gives "12".
  const std::regex form("fa_([1-9][0-9]*)_[0-9a-f]{64}");
  for (const NewToken& token : {first, second}) {
    std::smatch match;
    // Has to be an ASSERT: the capture read on the next line means nothing without a match.
    ASSERT_TRUE(std::regex_match(token.token, match, form)) << token.token;
    EXPECT_EQ(match[1].str(), std::to_string(token.id)) << "the id selects the row";
  }
  EXPECT_NE(first.id, second.id);
  EXPECT_NE(SecretOf(first.token), SecretOf(second.token));
  EXPECT_EQ(store.Authenticate(first.token), 7);
  EXPECT_EQ(Store().Authenticate(second.token), 8) << "another store on the same database";
}

TEST_P(TokenStoreTest, TheTableKeepsOnlyTheSecretsHash) {
  const NewToken token = Store().Add(7, "note");
  const std::string secret = SecretOf(token.token);
  // The hash covers the secret's 64 characters as text, without the "fa_" and id before it and
  // without decoding the hex to bytes.
  EXPECT_EQ(
      db_->Scalar("SELECT FTokenHash FROM t_ApiToken WHERE FID = " + std::to_string(token.id)),
      Sha256Hex(secret));
  for (const std::string& value : TableText()) {
    EXPECT_EQ(value.find(secret), std::string::npos) << value;
    // Catches a column that keeps a shortened secret, which the search for the whole text would
    // miss.
    EXPECT_EQ(value.find(secret.substr(0, 16)), std::string::npos) << "no part either: " << value;
  }
}

TEST_P(TokenStoreTest, RefusesMalformedTextsWithoutRaising) {
  const TokenStore store = Store();
  const NewToken token = store.Add(7, "");
  const std::string id = std::to_string(token.id);
  const std::string secret = SecretOf(token.token);
  std::string upper = secret;
  // toupper is undefined for negative values other than EOF, hence the cast through unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Most cases keep the real id and secret and spoil one thing, so the refusal has to come from
  // that. Those ending in "g" or "=", and the one with a three-byte character, still have 64
  // bytes, so a length check alone would let them by. 2147483648 is one past the 32-bit maximum,
  // 4294967297 would become 1 if cut to 32 bits, and the twenty-digit id overflows 64 bits as
  // well. Null bytes are added through counts because a literal would end at them.
  const std::string cases[] = {
      "",
      "fa_",
      "fa__",
      "fa_" + id,
      "fa_" + id + "_",
      "fa__" + secret,
      "fa_" + id + "_" + secret.substr(1),
      "fa_" + id + "_" + secret + "0",
      "fa_" + id + "_" + secret + "_",
      "fa_" + id + "_" + upper,
      "fa_" + id + "_" + secret.substr(1) + "g",
      "fa_" + id + "_" + secret.substr(1) + "=",
      "fa_0" + id + "_" + secret,
      "fa_0_" + secret,
      "fa_-" + id + "_" + secret,
      "fa_+" + id + "_" + secret,
      "fa_ " + id + "_" + secret,
      "fa_" + id + "x_" + secret,
      "fa_2147483648_" + secret,
      "fa_4294967297_" + secret,
      "fa_99999999999999999999_" + secret,
      "FA_" + id + "_" + secret,
      "fb_" + id + "_" + secret,
      "Bearer fa_" + id + "_" + secret,
      " " + token.token,
      token.token + " ",
      token.token + "\n",
      token.token + std::string(1, '\0'),
      std::string(token.token).insert(5, 1, '\0'),
      secret,
      "fa_" + id + "_" + secret + std::string(1 << 20, 'a'),
      std::string(1 << 20, '_'),
      "fa_" + id + "_\xe4\xb8\xad" + secret.substr(3),
  };
  for (const std::string& text : cases) {
    // Declared inside the loop so that each case starts empty and can't inherit an earlier result.
    std::optional<std::int32_t> user;
    EXPECT_NO_THROW(user = store.Authenticate(text)) << text.substr(0, 100);
    // Two of the cases are over a million characters long, so the message shows only the start.
    EXPECT_FALSE(user.has_value()) << text.substr(0, 100);
  }
  // Shows that the refusals came from the altered texts and not from a token that had stopped
  // working.
  EXPECT_EQ(store.Authenticate(token.token), 7) << "the token itself still passes";
}

TEST_P(TokenStoreTest, RefusesUnknownRevokedAndBorrowedSecrets) {
  const TokenStore store = Store();
  const NewToken first = store.Add(7, "first");
  const NewToken second = store.Add(8, "second");
  const std::string first_id = std::to_string(first.id);
  // Lies past both ids added here, so no row has it.
  const std::string unknown_id = std::to_string(second.id + 100);

  // Both halves are genuine but belong to different rows, so a store that looked for the secret in
  // any row would wrongly accept it.
  EXPECT_EQ(store.Authenticate("fa_" + first_id + "_" + SecretOf(second.token)), std::nullopt)
      << "a second token's secret under the first's id";
  EXPECT_EQ(store.Authenticate("fa_" + unknown_id + "_" + SecretOf(first.token)), std::nullopt);
  EXPECT_EQ(store.Authenticate("fa_" + first_id + "_" + std::string(64, '0')), std::nullopt);

  EXPECT_TRUE(store.Revoke(first.id));
  EXPECT_EQ(store.Authenticate(first.token), std::nullopt);
  EXPECT_EQ(store.Authenticate(second.token), 8) << "only the one revoked";
  // Revoke answers whether the token exists, not whether this call changed it, so repeating it
  // still gives true while an unknown, zero or negative id gives false.
  EXPECT_TRUE(store.Revoke(first.id)) << "revoked again: the token is there";
  EXPECT_EQ(store.Authenticate(first.token), std::nullopt);
  EXPECT_FALSE(store.Revoke(second.id + 100));
  EXPECT_FALSE(store.Revoke(0));
  EXPECT_FALSE(store.Revoke(-1));
}

TEST_P(TokenStoreTest, ListsEveryTokenByIdWithoutItsSecret) {
  const TokenStore store = Store();
  // Read before the first Add and again after the last, so each stored time must fall between the
  // two.
  const std::string before = UtcNowText();
  const std::string long_note(TokenStore::kMaxNoteLength / 3, 'x');
  std::string wide_note;
  // Each of these characters takes three bytes in UTF-8. With a limit of 255 the note is 765 bytes
  // long and must still be accepted, which shows that the limit counts characters.
  for (std::size_t i = 0; i < TokenStore::kMaxNoteLength; ++i) wide_note += "用";
  // The apostrophe would end an SQL string literal early if the note were pasted into the
  // statement unescaped.
  const NewToken a = store.Add(7, "it's CI");
  const NewToken b = store.Add(8, wide_note);
  const NewToken c = store.Add(7, long_note);
  const std::string after = UtcNowText();
  store.Revoke(b.id);

  const std::vector<TokenInfo> listed = store.List();
  // Stops the test on a wrong count, since the loop below indexes `expected` by position in the
  // list.
  ASSERT_EQ(listed.size(), 3u);
  const struct {
    const NewToken& token;
    std::int32_t user;
    std::string note;
    // The revoked token is expected in the list, flagged, rather than left out.
    bool revoked;
  } expected[] = {{a, 7, "it's CI", false}, {b, 8, wide_note, true}, {c, 7, long_note, false}};
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const TokenInfo& info = listed[i];
    EXPECT_EQ(info.id, expected[i].token.id) << i;
    EXPECT_EQ(info.user_id, expected[i].user) << i;
    EXPECT_EQ(info.note, expected[i].note) << i;
    EXPECT_EQ(info.revoked, expected[i].revoked) << i;
    // The stored time is UTC to the second, between the two readings.
    EXPECT_TRUE(std::regex_match(info.created, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << info.created;
    // Both bounds are inclusive because the whole test step can fall within one second.
    EXPECT_LE(before, info.created) << i;
    EXPECT_LE(info.created, after) << i;
  }
}

TEST_P(TokenStoreTest, RefusesALongNoteAndWritesNothing) {
  const std::string note(TokenStore::kMaxNoteLength + 1, 'x');
  try {
    (void)Store().Add(7, note);
    // FAIL returns from the test, so the row count below is checked only after the note was
    // refused.
    FAIL() << "a note of 256 characters was taken";
  } catch (const ComError& error) {
    EXPECT_EQ(error.Number(), kErrValueTooLong);
  }
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM t_ApiToken"), "0");
}

TEST_P(TokenStoreTest, RaisesTheDatabasesErrors) {
  db_->Exec("DROP TABLE t_ApiToken");
  // Made after the table is gone and outside any EXPECT_THROW, so constructing a store must not
  // need the table.
  const TokenStore store = Store();
  // The token is well formed, so the store can't refuse it by its shape and has to query the
  // missing table.
  EXPECT_THROW((void)store.Authenticate("fa_1_" + std::string(64, 'a')), ComError);
  EXPECT_THROW((void)store.List(), ComError);
  EXPECT_THROW((void)store.Add(1, ""), ComError);
}

// Needs no database, so it is a plain TEST that runs once instead of per engine. Its suite name
// differs from the fixture's because GoogleTest doesn't let TEST and TEST_P share a suite.
TEST(TokenStore, NeedsAConnectString) {
  try {
    // The constructor itself must raise; no method is called on the store.
    TokenStore store("UserID=1;LANGUAGE=EN");
    FAIL() << "a descriptor without ConnectString was taken";
  } catch (const ComError& error) {
    EXPECT_EQ(error.Number(), kErrInvalidProcedureCall);
  }
}

FASTATUS_INSTANTIATE_FOR_ENGINES(TokenStoreTest);

}  // namespace
}  // namespace fa
