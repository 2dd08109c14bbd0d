/*
 * Runs the accept loop, the signals and the connections on the thread that calls Run, with a pool
 * beside it for the handler. Start-up goes from the TLS context through binding to the first
 * accept, then the event loop blocks until the stop is complete. A stop signal ends accepting and
 * begins a poll of the registry, which finishes when no connection is left or, past the deadline,
 * shortly after the rest are aborted. The stop flags and the deadline are changed by handlers of
 * that one thread, so they have no lock.
 */
#include "server/HttpListener.h"

#include <openssl/ssl.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <csignal>
#include <optional>

#include "ado/Provider.h"
#include "server/HttpConnection.h"

namespace fa {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

// How often a stop looks at whether connections remain.
constexpr auto kStopPoll = std::chrono::milliseconds(50);
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);

// TLS 1.2 with forward-secret key exchange and AEAD ciphers only, and 1.3
// (whose suites are all of that kind).
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

// Empty on any failure, whichever step it was; Run reports them all with one line.
std::optional<asio::ssl::context> TlsContext(const ServeOptions& options) {
  asio::ssl::context context(asio::ssl::context::tls_server);
  context.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                      asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                      asio::ssl::context::no_tlsv1_1 | asio::ssl::context::no_compression);
  SSL_CTX* native = context.native_handle();
  // OpenSSL returns 1 for success here. The cipher list governs TLS 1.2; the 1.3 suites are
  // configured apart and keep their defaults.
  if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_cipher_list(native, kTls12Ciphers) != 1) {
    return std::nullopt;
  }
  boost::system::error_code error;
  context.use_certificate_chain_file(options.tls_cert, error);
  // Loaded after the certificate, so that OpenSSL can compare the two: a key that does not belong
  // to it fails here, at start-up, instead of in each handshake.
  if (!error) context.use_private_key_file(options.tls_key, asio::ssl::context::pem, error);
  if (error) return std::nullopt;
  return context;
}

}  // namespace

// The order of the members matters. The acceptor, signals and timer are built on `io_`, so it
// precedes them; `workers_` comes last and is destroyed first, so its threads are gone before the
// things their tasks use.
class HttpListener::Impl {
 public:
  Impl(const ServeOptions& options, HttpHandler& handler,
       std::function<void(const std::string&)> report)
      : options_(options),
        handler_(handler),
        report_(std::move(report)),
        registry_(std::make_shared<ConnectionRegistry>(options.max_connections,
                                                       options.max_connections_per_client)),
        acceptor_(io_),
        signals_(io_, SIGTERM, SIGINT),
        timer_(io_),
        workers_(static_cast<std::size_t>(options.threads)) {}

  bool Run(const std::function<void(int port)>& on_listening);

 private:
  bool Listen();
  void Accept();
  void Admit(tcp::socket socket);
  template <class Connection, class Stream>
  void Open(Stream stream, std::string peer);
  void OnStopSignal();
  void WatchStop();

  // A copy that lasts as long as the listener: each connection keeps a reference to its `limits`.
  const ServeOptions options_;
  HttpHandler& handler_;
  const std::function<void(const std::string&)> report_;
  // Set at most once, before the first accept; empty means that connections are plain.
  std::optional<asio::ssl::context> tls_;
  const std::shared_ptr<ConnectionRegistry> registry_;
  asio::io_context io_{1};
  tcp::acceptor acceptor_;
  asio::signal_set signals_;
  asio::steady_timer timer_;
  std::chrono::steady_clock::time_point stop_deadline_;
  bool stopping_ = false;
  bool aborted_ = false;
  asio::thread_pool workers_;
};

bool HttpListener::Impl::Run(const std::function<void(int port)>& on_listening) {
  if (!options_.tls_cert.empty()) {
    tls_ = TlsContext(options_);
    if (!tls_) {
      report_("cannot read the TLS certificate or key");
      return false;
    }
  }
  if (!Listen()) {
    report_("cannot listen on the address");
    return false;
  }
  // The port is asked of the socket, since with port 0 in the options the system picks one.
  // Clients may connect from here on; they queue until Accept runs.
  on_listening(acceptor_.local_endpoint().port());
  signals_.async_wait([this](const boost::system::error_code& error, int) {
    if (!error) OnStopSignal();
  });
  Accept();
  // Blocks until WatchStop stops the loop. The workers are joined after it, so an answer finished
  // later is posted but no longer sent.
  io_.run();
  // A call the cancel did not reach (its server gone silent) ends within
  // the provider's own bounds on every wait.
  workers_.join();
  return true;
}

bool HttpListener::Impl::Listen() {
  boost::system::error_code error;
  tcp::resolver resolver(io_);
  // Passive asks for addresses to bind to; the numeric flag keeps the port from being looked up as
  // a service name.
  const auto endpoints =
      resolver.resolve(options_.host, std::to_string(options_.port),
                       tcp::resolver::passive | tcp::resolver::numeric_service, error);
  if (error || endpoints.empty()) return false;
  // Takes the first address alone, even when the host resolves to several.
  const tcp::endpoint endpoint = *endpoints.begin();
  acceptor_.open(endpoint.protocol(), error);
  // Lets a restarted service bind while connections of the previous run linger in TIME_WAIT. From
  // here each step is skipped once one has failed, so `error` keeps the first failure.
  if (!error) acceptor_.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) acceptor_.bind(endpoint, error);
  if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
  return !error;
}

void HttpListener::Impl::Accept() {
  // Each socket gets a strand of its own as executor. The connection's handlers and what Stop and
  // Abort post to it all go through that strand, one at a time.
  acceptor_.async_accept(asio::make_strand(io_),
                         [this](const boost::system::error_code& error, tcp::socket socket) {
                           // Closing the acceptor completes the pending accept with an error; this
                           // return keeps that from starting a retry.
                           if (stopping_) return;
                           if (!error) {
                             Admit(std::move(socket));
                             return Accept();
                           }
                           // Out of descriptors, say: try again in a moment rather than spin.
                           timer_.expires_after(kAcceptRetry);
                           timer_.async_wait([this](const boost::system::error_code& waited) {
                             if (!waited && !stopping_) Accept();
                           });
                         });
}

void HttpListener::Impl::Admit(tcp::socket socket) {
  boost::system::error_code error;
  // Fails when the client has already gone; returning destroys the socket before any place is
  // taken in the registry.
  const tcp::endpoint peer = socket.remote_endpoint(error);
  if (error) return;
  // The address without the port, so that all connections from one address count against the same
  // cap.
  std::string client = peer.address().to_string();
  if (!registry_->Admit(client)) return;  // the socket closes as it goes
  // Sends small answers without Nagle's delay. A failure costs speed alone, so the error is not
  // looked at.
  socket.set_option(tcp::no_delay(true), error);
  if (tls_) {
    Open<TlsConnection>(beast::ssl_stream<beast::tcp_stream>(std::move(socket), *tls_),
                        std::move(client));
  } else {
    Open<PlainConnection>(beast::tcp_stream(std::move(socket)), std::move(client));
  }
}

template <class Connection, class Stream>
void HttpListener::Impl::Open(Stream stream, std::string peer) {
  // The handler, limits and workers go by reference and must outlive the connection; the registry
  // is co-owned, because the connection's destructor still calls it.
  const typename Connection::Shared shared{handler_, options_.limits, workers_, registry_};
  auto connection = std::make_shared<Connection>(std::move(stream), shared, std::move(peer));
  // Tracked before it starts, so that a stop can reach it from its first step.
  registry_->Track(connection);
  connection->Start();
}

void HttpListener::Impl::OnStopSignal() {
  // Set before the acceptor closes and the timer is cancelled, as their handlers check it. The
  // cancel also ends a waiting accept retry, since WatchStop uses the same timer.
  stopping_ = true;
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  timer_.cancel();
  registry_->StopAll();
  stop_deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(options_.stop_seconds);
  // A second signal cuts the wait short.
  signals_.async_wait([this](const boost::system::error_code& error, int) {
    // The poll notices this at its next turn, within about 50 ms.
    if (!error) stop_deadline_ = std::chrono::steady_clock::now();
  });
  WatchStop();
}

void HttpListener::Impl::WatchStop() {
  // After an abort the loop ends even if the count is not zero, because a worker may still hold a
  // connection. With a 5 second stop time, the first poll past 5 s aborts and the one about 50 ms
  // later ends the loop; the turn between lets the posted aborts run.
  if (registry_->Count() == 0 || aborted_) {
    signals_.cancel();
    io_.stop();
    return;
  }
  if (std::chrono::steady_clock::now() >= stop_deadline_) {
    // Calls still running are ended: the database cancels what each one
    // waits for, so that it fails and its transaction rolls back, and the
    // connections close unanswered.
    registry_->AbortAll();
    Provider::CancelRunningStatements();
    aborted_ = true;
  }
  timer_.expires_after(kStopPoll);
  timer_.async_wait([this](const boost::system::error_code&) { WatchStop(); });
}

HttpListener::HttpListener(const ServeOptions& options, HttpHandler& handler,
                           std::function<void(const std::string&)> report)
    : impl_(std::make_unique<Impl>(options, handler, std::move(report))) {}

// Defined here, where Impl is complete, as the unique pointer needs to delete it.
HttpListener::~HttpListener() = default;

bool HttpListener::Run(const std::function<void(int port)>& on_listening) {
  return impl_->Run(on_listening);
}

}  // namespace fa
