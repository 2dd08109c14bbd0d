// What the default sibling components share: reading the descriptor they
// are given and opening connections on the database it names.
#pragma once

#include <memory>
#include <string>

#include "ado/Connection.h"
#include "data/Descriptor.h"

namespace fa {

class SiblingSupport {
 public:
  // A connection on the descriptor's "ConnectString"; inside a transaction
  // it joins it. Raises ComError 5 when the descriptor names no connection
  // string, else the database's error.
  static std::shared_ptr<Connection> Open(const Descriptor& descriptor, const std::string& source);
  // `key` in the descriptor's language ("LANGUAGE"; Chinese texts stay as
  // they are); the key itself when no translation can be had.
  static std::string Translate(const Descriptor& descriptor, const std::string& key);
  // The descriptor's entries that identify the database and the user (the
  // connection string's product, server, port, database and user; the user
  // id, address and machine; the product's name and version), so that it
  // can be stored or shown: nothing that authenticates.
  static std::string WithoutSecrets(const std::string& descriptor);
};

}  // namespace fa
