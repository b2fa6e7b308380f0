#include "sdk/transport/ech/handshake_check.h"

#include <chrono>
#include <mutex>
#include <string_view>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

#include "sdk/transport/addr_for_mode.h"
#include "sdk/transport/net_errors.h"
#include "sdk/transport/tls_context.h"

namespace kandro::transport {
namespace {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;

// How often the handshake loop looks at the context: the context has no
// callback, and a deadline or cancel is noticed at most this late.
constexpr auto kContextPoll = std::chrono::milliseconds(20);

std::mutex quicMu;
QuicHandshakeCheck quicCheck;

}  // namespace

Status tlsHandshakeCheck(const concurrency::Context& ctx, const std::string& target,
                         const TlsSettings& settings) {
  auto hostPort = splitHostPort(target);
  if (!hostPort.ok()) return hostPort.error();
  const std::string host = hostPort.value().first;
  const std::string port = hostPort.value().second;

  auto sslCtx = makeClientTlsContext(settings);
  if (!sslCtx.ok()) return sslCtx.error();

  asio::io_context io;
  tcp::resolver resolver(io);
  ssl::stream<tcp::socket> stream(io, **sslCtx);
  if (Status st = prepareClientSsl(stream.native_handle(), settings, host); !st.ok()) return st;

  bool finished = false;
  Error result;
  resolver.async_resolve(
      host, port, [&](boost::system::error_code ec, tcp::resolver::results_type endpoints) {
        if (ec) {
          result = Error(std::make_shared<DnsError>(host, ec.message(), false));
          finished = true;
          return;
        }
        asio::async_connect(stream.lowest_layer(), endpoints,
                            [&](boost::system::error_code ec, const tcp::endpoint&) {
                              if (ec) {
                                result = netError("dial", "tcp", target, ec);
                                finished = true;
                                return;
                              }
                              stream.async_handshake(
                                  ssl::stream_base::client, [&](boost::system::error_code ec) {
                                    if (ec)
                                      result = handshakeError(stream.native_handle(), ec, target);
                                    finished = true;
                                  });
                            });
      });

  bool cut = false;
  while (!finished) {
    io.run_for(kContextPoll);
    if (finished) break;
    if (io.stopped()) {
      // Out of work without an answer: cannot happen with the chain above,
      // but never spin.
      result = errors::make("tls: handshake check ended without an answer");
      break;
    }
    if (!cut && ctx.done()) {
      // Cancel everything pending; the handlers then run with an aborted
      // error, which the context's own error replaces below.
      cut = true;
      resolver.cancel();
      boost::system::error_code ignored;
      stream.lowest_layer().close(ignored);
    }
  }
  if (cut && !result.ok()) result = errors::wrap(ctx.err(), "tls handshake check");
  boost::system::error_code ignored;
  stream.lowest_layer().close(ignored);
  return result;
}

void setQuicHandshakeCheck(QuicHandshakeCheck check) {
  std::lock_guard lock(quicMu);
  quicCheck = std::move(check);
}

Status quicHandshakeCheck(const concurrency::Context& ctx, const std::string& target,
                          const TlsSettings& settings) {
  QuicHandshakeCheck check;
  {
    std::lock_guard lock(quicMu);
    check = quicCheck;
  }
  if (!check) return errors::make("quic: no QUIC client in this build");
  return check(ctx, target, settings);
}

}  // namespace kandro::transport
