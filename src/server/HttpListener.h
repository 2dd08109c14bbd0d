// The network side of `fastatus serve`: one thread that accepts
// connections within the caps, reads and writes every one of them, and a
// pool of workers on which the handler answers whole requests. Stops on
// SIGTERM or SIGINT: no new connections, idle ones closed at once, calls
// in flight given a set time to finish.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "server/HttpHandler.h"
#include "server/ServeOptions.h"

namespace fa {

class HttpListener {
 public:
  // `report` takes one line about a failure of the listener itself (a
  // certificate it cannot read, an address it cannot take).
  HttpListener(const ServeOptions& options, HttpHandler& handler,
               std::function<void(const std::string&)> report);
  ~HttpListener();
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  // Binds and calls `on_listening` with the port taken, then serves until
  // a stop signal and the stop's end. False, reported, when it cannot
  // start.
  bool Run(const std::function<void(int port)>& on_listening);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace fa
