#include "sdk/transport/quic/quic_handshake_check.h"

#include <future>
#include <mutex>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include "sdk/transport/ech/handshake_check.h"
#include "sdk/transport/quic/quic_dial.h"

namespace kandro::transport {

Status quicHandshake(const concurrency::Context& ctx, const std::string& target,
                     const TlsSettings& settings) {
  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  std::thread runner([&io] { io.run(); });
  Status result;
  {
    auto conn = quic::dialQUIC(ctx, io, target, settings, quic::ConnConfig{});
    if (conn.ok()) {
      (*conn)->close("");
    } else {
      result = conn.error();
    }
    // The close packet is posted to the io thread: let it go out first.
    std::promise<void> drained;
    boost::asio::post(io, [&drained] { drained.set_value(); });
    drained.get_future().wait();
  }
  work.reset();
  io.stop();
  runner.join();
  return result;
}

void installQuicHandshakeCheck() {
  static std::once_flag once;
  std::call_once(once, [] { setQuicHandshakeCheck(quicHandshake); });
}

}  // namespace kandro::transport
