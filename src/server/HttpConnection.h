// One client connection of `fastatus serve`, plain or TLS: reads requests
// one after the other within the limits' deadlines and sizes, hands each
// whole request to a worker and writes its answer, then reads the next
// (requests sent ahead wait in the buffer and are answered in order). All
// of it runs on the network thread; nothing here waits for the database.
#pragma once

#include <boost/asio/ssl.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <memory>
#include <optional>
#include <string>

#include "server/ConnectionRegistry.h"
#include "server/HttpHandler.h"
#include "server/HttpLimits.h"

namespace fa {

// Stream: boost::beast::tcp_stream, or an ssl_stream over one.
template <class Stream>
class HttpConnection final : public ManagedConnection,
                             public std::enable_shared_from_this<HttpConnection<Stream>> {
 public:
  // What every connection of one listener shares.
  struct Shared {
    HttpHandler& handler;
    const HttpLimits& limits;
    boost::asio::thread_pool& workers;
    std::shared_ptr<ConnectionRegistry> registry;
  };

  // `peer`: the other end's address, as counted by the registry.
  HttpConnection(Stream stream, const Shared& shared, std::string peer);
  ~HttpConnection() override;
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  void Start();
  void Stop() override;
  void Abort() override;

 private:
  using Request = boost::beast::http::request<boost::beast::http::string_body>;
  // kReading: waiting for a request or reading one (no answer is owed);
  // kAnswering: a worker makes the answer, or it is being written.
  enum class State { kReading, kAnswering, kClosed };

  boost::beast::tcp_stream& Tcp() { return boost::beast::get_lowest_layer(stream_); }
  static constexpr bool kTls = !std::is_same_v<Stream, boost::beast::tcp_stream>;

  void WaitForRequest();
  void ReadHead();
  void OnHead(boost::beast::error_code error);
  void ReadBody();
  void OnBody(boost::beast::error_code error);
  // Hands the request to a worker; its answer comes back through Send.
  void Dispatch(HttpRequest request, unsigned version, bool keep_alive);
  void Send(HttpResponse answer, unsigned version, bool keep_alive, bool head_only);
  void OnWritten(boost::beast::error_code error, bool keep_alive);
  // A request read in part, answered by the handler's refusal; the
  // connection ends after it.
  void Refuse(int status);
  void Close();
  // Reads and drops what comes until the client closes or the deadline.
  void Drain();

  [[nodiscard]] HttpRequest PartialRequest() const;

  Stream stream_;
  Shared shared_;
  const std::string peer_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  boost::beast::http::response<boost::beast::http::string_body> response_;
  State state_ = State::kReading;
  bool stopping_ = false;
  bool refused_ = false;
  int answered_ = 0;
};

using PlainConnection = HttpConnection<boost::beast::tcp_stream>;
using TlsConnection = HttpConnection<boost::beast::ssl_stream<boost::beast::tcp_stream>>;

}  // namespace fa
