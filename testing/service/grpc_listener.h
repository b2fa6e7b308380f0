// The gRPC side of the loopback service: a Signaling server on
// 127.0.0.1:<port> over TLS with the service's certificate. Each Signal stream
// is one session of ServiceCore (one frame per FrameMessage). A stream whose
// "authorization" metadata carries an unknown bearer token is refused with
// status Unauthenticated before any frame; "x-kandro-bootstrap" streams and
// streams without credentials are served (AUTH decides).
//
// Test controls: stop serving and serve again on the same port, cancel one
// stream, send raw payloads, and read the request metadata of every stream.
//
// Thread safety: every operation may be called from any thread; grpc++ runs
// each stream's handler on a thread of its own, with one writer thread per
// stream beside it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testing/service/listener.h"
#include "testing/service/self_signed_cert.h"
#include "testing/service/service_core.h"

namespace grpc {
class Server;
}

namespace kandro::testing {

class GrpcSession;
class GrpcSignalingService;

class GrpcListener final : public Listener {
 public:
  // Serves on `port` (0: an ephemeral one); throws std::runtime_error when it
  // cannot listen there.
  GrpcListener(const PemIdentity& identity, ServiceCore& core, uint16_t port = 0);
  ~GrpcListener() override;

  std::string addr() const override;
  void shutdown() override;
  uint16_t port() const { return port_; }

  // Ends every open stream (the clients see them cancelled) and stops
  // listening: new dials are refused until `start`.
  void stop();
  // Serves again on the same port.
  void start();
  // Cancels one stream.
  void cancelStream(uint64_t id);
  // Sends `bytes` as the payload of one FrameMessage on a stream.
  void sendRaw(uint64_t id, std::vector<uint8_t> bytes);
  // Request metadata of every stream in the order they opened, refused ones
  // included.
  std::vector<std::multimap<std::string, std::string>> streamMetadata() const;
  // Session ids of the streams served so far, in order.
  std::vector<uint64_t> sessionIds() const;

 private:
  friend class GrpcSignalingService;
  uint64_t add(const std::shared_ptr<GrpcSession>& s);
  void remove(uint64_t id);
  void recordMetadata(std::multimap<std::string, std::string> md);
  std::shared_ptr<GrpcSession> find(uint64_t id);

  const PemIdentity identity_;
  ServiceCore& core_;
  std::unique_ptr<GrpcSignalingService> service_;
  std::mutex serverMu_;                   // serialises stop, start and shutdown
  std::unique_ptr<grpc::Server> server_;  // guarded by serverMu_
  uint16_t port_ = 0;
  const bool fixedPort_;

  mutable std::mutex mu_;
  uint64_t nextId_ = 0;                                            // guarded by mu_
  std::map<uint64_t, std::weak_ptr<GrpcSession>> sessions_;        // guarded by mu_
  std::vector<uint64_t> sessionIds_;                               // guarded by mu_
  std::vector<std::multimap<std::string, std::string>> metadata_;  // guarded by mu_
};

std::unique_ptr<Listener> makeGrpcListener(const PemIdentity& identity, ServiceCore& core,
                                           uint16_t port = 0);

}  // namespace kandro::testing
