// Socket send buffers: sizes a connection's TCP send buffer for calls (small,
// so that media is not queued behind stale data) or for bulk traffic.
//
// `ForCall` accepts a native descriptor or a Boost.Asio connection. Layered
// connections (an ssl::stream, a WebSocket stream, a Beast tcp_stream) are
// unwrapped through next_layer() or socket() down to the TCP socket; any
// connection that does not end in a TCP socket (UDP, in-memory, none) answers
// false and is left unchanged.
//
// Thread safety: may be called from any thread; the option is set directly on
// the socket, so callers must not close it concurrently.
#pragma once

#include <type_traits>

#include <boost/asio/ip/tcp.hpp>

namespace kandro::sockbuf {

inline constexpr int kCallSendBufferBytes = 65536;
inline constexpr int kBulkSendBufferBytes = 1048576;

// Sets the send buffer of the TCP socket `fd` to 64 KiB when `call`, 1 MiB
// otherwise. True when the system accepted the size; false for a descriptor
// that is not a TCP socket or when setting the option failed.
bool ForCall(int fd, bool call);

namespace detail {

template <typename T>
concept TcpSocket = requires(T& t) {
  typename T::protocol_type;
  t.native_handle();
  t.is_open();
}
&&std::is_same_v<typename T::protocol_type, boost::asio::ip::tcp>;

template <typename T>
concept WrapsNextLayer = requires(T& t) {
  t.next_layer();
};

template <typename T>
concept WrapsSocket = requires(T& t) {
  t.socket();
};

}  // namespace detail

// The Boost.Asio form: finds the TCP socket under `conn` and sizes it.
template <typename Conn>
requires(!std::is_arithmetic_v<Conn>) bool ForCall(Conn& conn, bool call) {
  if constexpr (detail::TcpSocket<Conn>) {
    if (!conn.is_open()) return false;
    return ForCall(static_cast<int>(conn.native_handle()), call);
  } else if constexpr (detail::WrapsNextLayer<Conn>) {
    return ForCall(conn.next_layer(), call);
  } else if constexpr (detail::WrapsSocket<Conn>) {
    return ForCall(conn.socket(), call);
  } else {
    return false;
  }
}

// An absent connection answers false.
template <typename Conn>
bool ForCall(Conn* conn, bool call) {
  return conn != nullptr && ForCall(*conn, call);
}

}  // namespace kandro::sockbuf
