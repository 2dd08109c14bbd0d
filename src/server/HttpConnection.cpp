/*
 * Moves a connection along a chain of asynchronous steps: read a head, read its body, have a
 * worker make the answer, write it, then wait for the next request or close. Each pending step's
 * handler owns a shared pointer to the connection, so the object lives while something is
 * outstanding. Stop, Abort and a finished worker post to the stream's executor instead of touching
 * the members directly, which is why the state and flags need no lock. The deadline is set anew
 * before each kind of wait.
 */
#include "server/HttpConnection.h"

#include <boost/asio/post.hpp>
#include <iterator>

namespace fa {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// The most that one raw read takes, while waiting for a request or draining a refused one.
constexpr std::size_t kReadChunk = 4096;
constexpr auto kShutdownTime = std::chrono::seconds(1);

// An error of the request itself, as opposed to the connection ending, a
// deadline passing or a read being cancelled: such a request is answered.
bool IsMalformed(const beast::error_code& error) {
  // The category is fetched through a sample code; bad_method stands for the whole family. The two
  // exceptions belong to it as well, but mean that the peer has closed, so nobody is left to
  // answer. The limit errors also count as malformed here, so callers must test for those first.
  return error.category() == http::make_error_code(http::error::bad_method).category() &&
         error != http::error::end_of_stream && error != http::error::partial_message;
}

// What the routes see of a request, as far as its head: the body comes
// after, when there is one.
HttpRequest RequestOf(const http::request_header<>& head, const std::string& peer, bool tls) {
  // Splits at the first "?": "/a?b=1?c" gives the path "/a" and the query "b=1?c". Without one,
  // `mark` is npos, the path takes the whole target and the query stays empty. Everything is
  // copied, so the result outlives the parser's message.
  HttpRequest request;
  request.method = std::string(head.method_string());
  const std::string_view target(head.target().data(), head.target().size());
  const std::size_t mark = target.find('?');
  request.path = std::string(target.substr(0, mark));
  if (mark != std::string_view::npos) request.query = std::string(target.substr(mark + 1));
  for (const auto& field : head) {
    request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  request.peer = peer;
  request.tls = tls;
  request.received = std::chrono::steady_clock::now();
  return request;
}

}  // namespace

template <class Stream>
HttpConnection<Stream>::HttpConnection(Stream stream, const Shared& shared, std::string peer)
    : stream_(std::move(stream)), shared_(shared), peer_(std::move(peer)) {}

template <class Stream>
HttpConnection<Stream>::~HttpConnection() {
  // Runs once the last handler holding the connection is gone, with the same address that the
  // listener passed to Admit.
  shared_.registry->Leave(this, peer_);
}

template <class Stream>
void HttpConnection<Stream>::Start() {
  if constexpr (kTls) {
    Tcp().expires_after(std::chrono::seconds(shared_.limits.head_seconds));
    stream_.async_handshake(asio::ssl::stream_base::server,
                            [self = this->shared_from_this()](const beast::error_code& error) {
                              if (error) return self->Close();
                              self->ReadHead();
                            });
  } else {
    ReadHead();
  }
}

template <class Stream>
void HttpConnection<Stream>::Stop() {
  // Posted, so that it falls between two steps of this connection. Cancelling makes the pending
  // read fail, and its handler then closes; an answer under way finds `stopping_` set in Send or
  // OnWritten.
  asio::post(Tcp().get_executor(), [self = this->shared_from_this()] {
    self->stopping_ = true;
    // Waiting for a request, or in the middle of reading one: no answer is
    // owed. An answer being made or written ends the connection after it.
    if (self->state_ != State::kAnswering) self->Tcp().cancel();
  });
}

template <class Stream>
void HttpConnection<Stream>::Abort() {
  asio::post(Tcp().get_executor(), [self = this->shared_from_this()] {
    // Set before the socket closes: an answer still being made by a worker is then dropped by
    // Send, and the handlers that fail now find nothing left to do in Close.
    self->state_ = State::kClosed;
    self->Tcp().close();
  });
}

template <class Stream>
void HttpConnection<Stream>::WaitForRequest() {
  state_ = State::kReading;
  // These bytes were read along with the previous request. Waiting for more could stall until the
  // idle deadline, though a whole request may already be here.
  if (buffer_.size() > 0) return ReadHead();  // sent ahead of our answer
  if (stopping_) return Close();
  // The idle deadline covers the wait for the first bytes; ReadHead then starts the head's own. By
  // default that is 5 seconds of silence, then 10 for the head.
  Tcp().expires_after(std::chrono::seconds(shared_.limits.idle_seconds));
  stream_.async_read_some(
      buffer_.prepare(kReadChunk),
      [self = this->shared_from_this()](const beast::error_code& error, std::size_t bytes) {
        if (error) return self->Close();
        self->buffer_.commit(bytes);
        self->ReadHead();
      });
}

template <class Stream>
void HttpConnection<Stream>::ReadHead() {
  // An Abort may have run between the previous step and this one.
  if (state_ == State::kClosed) return;
  state_ = State::kReading;
  // A parser reads a single message, so each request gets a new one, and the limits must be set on
  // it again.
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(shared_.limits.max_header_bytes));
  parser_->body_limit(shared_.limits.max_body_bytes);
  Tcp().expires_after(std::chrono::seconds(shared_.limits.head_seconds));
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = this->shared_from_this()](const beast::error_code& error,
                                                            std::size_t) { self->OnHead(error); });
}

template <class Stream>
void HttpConnection<Stream>::OnHead(beast::error_code error) {
  // The limits come before the malformed test, which would turn them into 400. A declared body
  // length over the limit is already known from the head, so 413 can come before any of the body
  // is read.
  if (error == http::error::header_limit) return Refuse(431);
  if (error == http::error::body_limit) return Refuse(413);
  if (IsMalformed(error)) return Refuse(400);
  if (error) return Close();
  const Request& head = parser_->get();
  // Counts field lines, a repeated name each time: with the default limit 100 fields pass and 101
  // are refused.
  if (static_cast<std::size_t>(std::distance(head.begin(), head.end())) >
      shared_.limits.max_headers) {
    return Refuse(431);
  }
  if (!parser_->is_done() && beast::iequals(head[http::field::expect], "100-continue")) {
    // The client waits for a word before it sends the body.
    static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    // The text is static because the write refers to it without copying, after this function has
    // returned.
    Tcp().expires_after(std::chrono::seconds(shared_.limits.write_seconds));
    return asio::async_write(
        stream_, asio::buffer(kContinue),
        [self = this->shared_from_this()](const beast::error_code& written, std::size_t) {
          if (written) return self->Close();
          self->ReadBody();
        });
  }
  ReadBody();
}

template <class Stream>
void HttpConnection<Stream>::ReadBody() {
  if (parser_->is_done()) return OnBody({});
  // One deadline for the whole body, worked out from the largest body allowed and not from the
  // declared length: by default 10 + 65536 / 4096 = 26 seconds.
  Tcp().expires_after(shared_.limits.BodyTime());
  http::async_read(stream_, buffer_, *parser_,
                   [self = this->shared_from_this()](const beast::error_code& error, std::size_t) {
                     self->OnBody(error);
                   });
}

template <class Stream>
void HttpConnection<Stream>::OnBody(beast::error_code error) {
  if (error == http::error::body_limit) return Refuse(413);
  if (IsMalformed(error)) return Refuse(400);
  if (error) return Close();
  // Takes the message out of the parser; bytes past its end stay in `buffer_` for the next
  // request.
  Request message = parser_->release();
  parser_.reset();
  HttpRequest request = RequestOf(message.base(), peer_, kTls);
  request.body = std::move(message.body());
  Dispatch(std::move(request), message.version(), message.keep_alive());
}

template <class Stream>
void HttpConnection<Stream>::Dispatch(HttpRequest request, unsigned version, bool keep_alive) {
  // Set before the work is posted, so that a Stop arriving meanwhile leaves the socket open for
  // the answer.
  state_ = State::kAnswering;
  Tcp().expires_never();
  const bool head_only = request.method == "HEAD";
  asio::post(shared_.workers,
             [self = this->shared_from_this(), executor = Tcp().get_executor(),
              request = std::move(request), version, keep_alive, head_only]() mutable {
               // The one step that runs on a worker. The answer is posted back to the connection's
               // executor, since Send changes members that the network thread uses.
               HttpResponse answer = self->shared_.handler.Answer(request);
               asio::post(executor, [self = std::move(self), answer = std::move(answer), version,
                                     keep_alive, head_only]() mutable {
                 self->Send(std::move(answer), version, keep_alive, head_only);
               });
             });
}

template <class Stream>
void HttpConnection<Stream>::Send(HttpResponse answer, unsigned version, bool keep_alive,
                                  bool head_only) {
  if (state_ == State::kClosed) return;
  ++answered_;
  // With the default of 100 requests, the 99th answer keeps the connection (99 < 100) and the
  // 100th announces its end. Refusals are counted too.
  keep_alive =
      keep_alive && !answer.close && !stopping_ && answered_ < shared_.limits.keep_alive_requests;
  // A member, because it must outlive the asynchronous write; emptied so that no header of the
  // previous answer remains.
  response_ = {};
  response_.version(version);
  response_.result(static_cast<unsigned>(answer.status));
  if (!answer.content_type.empty()) response_.set(http::field::content_type, answer.content_type);
  // Inserted rather than set, so a name given twice is sent twice.
  for (const auto& [name, value] : answer.headers) response_.insert(name, value);
  if constexpr (kTls) {
    response_.set(http::field::strict_transport_security, "max-age=31536000");
  }
  response_.body() = std::move(answer.body);
  response_.keep_alive(keep_alive);
  // Derives the length from the body, so it must follow the body's assignment and precede its
  // clearing for HEAD.
  response_.prepare_payload();
  if (head_only) response_.body().clear();  // the length stays that of the body
  Tcp().expires_after(std::chrono::seconds(shared_.limits.write_seconds));
  http::async_write(
      stream_, response_,
      [self = this->shared_from_this(), keep_alive](const beast::error_code& error, std::size_t) {
        self->OnWritten(error, keep_alive);
      });
}

template <class Stream>
void HttpConnection<Stream>::OnWritten(beast::error_code error, bool keep_alive) {
  // `stopping_` is looked at again because Stop may have come during the write, after Send had
  // settled on keeping the connection.
  if (error || !keep_alive || stopping_) return Close();
  WaitForRequest();
}

template <class Stream>
void HttpConnection<Stream>::Refuse(int status) {
  // Counts as answering, so that Stop does not cancel the refusal. The answer goes out as HTTP/1.1
  // (11), since the request's own version may never have been read.
  state_ = State::kAnswering;
  refused_ = true;
  HttpResponse answer = shared_.handler.Refuse(PartialRequest(), status);
  answer.close = true;
  Send(std::move(answer), 11, false, false);
}

template <class Stream>
HttpRequest HttpConnection<Stream>::PartialRequest() const {
  // After a failed body the head is known and passed on; after a failed head only the peer, the
  // TLS flag and the time are.
  if (parser_ && parser_->is_header_done()) return RequestOf(parser_->get().base(), peer_, kTls);
  HttpRequest request;
  request.peer = peer_;
  request.tls = kTls;
  request.received = std::chrono::steady_clock::now();
  return request;
}

template <class Stream>
void HttpConnection<Stream>::Close() {
  // Several paths may end here; the first one does the closing.
  if (state_ == State::kClosed) return;
  state_ = State::kClosed;
  if constexpr (kTls) {
    // The client's close_notify is waited for a moment, no more.
    Tcp().expires_after(kShutdownTime);
    stream_.async_shutdown(
        [self = this->shared_from_this()](const beast::error_code&) { self->Tcp().close(); });
  } else {
    beast::error_code ignored;
    // Ends our sending side after the answer while still allowing reads, which Drain needs.
    Tcp().socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    if (!refused_) return Tcp().close();
    // A client still sending what was refused would have the connection
    // reset, and its copy of our answer dropped, were it closed with bytes
    // unread: what comes is thrown away for a moment first.
    Tcp().expires_after(kShutdownTime);
    Drain();
  }
}

template <class Stream>
void HttpConnection<Stream>::Drain() {
  // What is read is never committed, so the buffer stays empty and each chunk reuses its space.
  // The deadline is not renewed: a client that keeps sending is cut off after the one second set
  // in Close.
  buffer_.clear();
  Tcp().async_read_some(
      buffer_.prepare(kReadChunk),
      [self = this->shared_from_this()](const beast::error_code& error, std::size_t) {
        if (error) return self->Tcp().close();
        self->Drain();
      });
}

// The member bodies are in this source file, so each stream type in use must be instantiated here.
template class HttpConnection<beast::tcp_stream>;
template class HttpConnection<beast::ssl_stream<beast::tcp_stream>>;

}  // namespace fa
