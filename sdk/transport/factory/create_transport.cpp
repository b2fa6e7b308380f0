#include "sdk/transport/factory/create_transport.h"

#include "sdk/transport/errors.h"
#include "sdk/transport/factory/mode_table.h"
#include "sdk/transport/ws/ws_transport.h"

namespace kandro::transport {

Result<std::unique_ptr<Transport>> CreateTransport(const Options& opts) {
  if (isAutoMode(opts.Mode)) return errors::make("auto transport: not available yet");
  auto fields = constructorOptions(opts);
  if (!fields) return ErrUnsupportedTransport;
  if (opts.Mode == "ws") return NewWsTransport(*fields);
  return errors::format("transport mode {} is not available in this build", opts.Mode);
}

std::string ModeOf(Transport* t) {
  if (dynamic_cast<WsTransport*>(t) != nullptr) return "ws";
  return "";
}

}  // namespace kandro::transport
