#include "sdk/transport/factory/create_transport.h"

#include "sdk/transport/errors.h"
#include "sdk/transport/factory/auto_mode.h"
#include "sdk/transport/factory/mode_table.h"
#include "sdk/transport/grpc/grpc_transport.h"
#include "sdk/transport/h2/h2_transport.h"
#include "sdk/transport/h3/h3_transport.h"
#include "sdk/transport/quic/quic_transport.h"
#include "sdk/transport/ws/ws_transport.h"

namespace kandro::transport {

Result<std::unique_ptr<Transport>> CreateTransport(const Options& opts) {
  if (isAutoMode(opts.Mode)) return createAuto(opts);
  auto fields = constructorOptions(opts);
  if (!fields) return ErrUnsupportedTransport;
  if (opts.Mode == "ws") return NewWsTransport(*fields);
  if (opts.Mode == "quic") return NewQuicTransport(*fields);
  if (opts.Mode == "grpc") return NewGRPCClient(*fields);
  if (opts.Mode == "h2" || opts.Mode == "http2") return NewHTTP2Transport(*fields);
  if (opts.Mode == "h3" || opts.Mode == "http3") return NewHTTP3Transport(*fields);
  return errors::format("transport mode {} is not available in this build", opts.Mode);
}

std::string ModeOf(Transport* t) {
  if (dynamic_cast<WsTransport*>(t) != nullptr) return "ws";
  if (dynamic_cast<QuicTransport*>(t) != nullptr) return "quic";
  if (dynamic_cast<GRPCTransport*>(t) != nullptr) return "grpc";
  if (dynamic_cast<HTTP2Transport*>(t) != nullptr) return "h2";
  if (dynamic_cast<HTTP3Transport*>(t) != nullptr) return "h3";
  return "";
}

}  // namespace kandro::transport
