// What a connection asks of the service behind it. The connections run on
// the network thread and never wait for the database: a whole request goes
// to Answer on a worker thread; a request that cannot be read whole is
// refused at once, without a worker.
#pragma once

#include "server/HttpMessage.h"

namespace fa {

class HttpHandler {
 public:
  virtual ~HttpHandler() = default;

  // The answer to a request read whole. Called on a worker thread; never
  // raises.
  virtual HttpResponse Answer(const HttpRequest& request) = 0;

  // The answer to a request that breaks a limit or the protocol (400, 413,
  // 431), of which only what was read is known (perhaps nothing but the
  // peer). Called on the network thread: it must not wait. Never raises.
  virtual HttpResponse Refuse(const HttpRequest& partial, int status) = 0;
};

}  // namespace fa
