/*
 * Helpers for components that are handed a connection descriptor: they open its connection,
 * translate a key into its language, and write it out again without password entries. The connect
 * string is an entry inside the descriptor, which is why Open looks it up and WithoutSecrets
 * descends into it.
 */
#include "siblings/SiblingSupport.h"

#include "platform/ComError.h"
#include "siblings/ResourceLoader.h"

namespace fa {

namespace {

bool IsSecretKey(const std::string& key) {
  for (const char* secret : {"PWD", "Password", "Passwd", "PASSWORD"}) {
    if (EqualsIgnoreCase(key, secret)) return true;
  }
  return false;
}

}  // namespace

std::shared_ptr<Connection> SiblingSupport::Open(const ConnectionString& descriptor,
                                                 const std::string& source) {
  const auto connect_string = descriptor.Get("ConnectString");
  if (!connect_string) {
    throw ComError(kErrInvalidProcedureCall, source,
                   "The connection descriptor has no entry ConnectString");
  }
  auto connection = Connection::Create();
  connection->Open(*connect_string);
  return connection;
}

std::string SiblingSupport::Translate(const ConnectionString& descriptor, const std::string& key) {
  const std::string language = descriptor.GetOr("LANGUAGE", "CHS");
  // An empty LANGUAGE counts as CHS; the key is then the answer and no resource is loaded.
  if (language.empty() || EqualsIgnoreCase(language, "CHS")) return key;
  try {
    ResourceLoader loader;
    loader.SetResFileBaseName("qix");
    loader.SetLanguageID(language);
    return loader.LoadString(key);
  } catch (const ComError&) {
    // A ComError from the loader costs the translation, not the call.
    return key;
  }
}

std::string SiblingSupport::WithoutSecrets(const std::string& descriptor) {
  std::string text;
  const ConnectionString entries(descriptor);
  for (const auto& [key, value] : entries.Entries()) {
    if (IsSecretKey(key)) continue;
    std::string kept = value;
    // The nested string is filtered by the same rule before it is put back, so a PWD entry inside
    // it is dropped while its neighbours stay.
    if (EqualsIgnoreCase(key, "ConnectString")) kept = WithoutSecrets(value);
    text += ConnectionString::FormatEntry(key, kept);
  }
  return text;
}

}  // namespace fa
