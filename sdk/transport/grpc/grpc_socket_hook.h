// The gRPC transport's hold on the TCP sockets that grpc++ makes for it.
//
// grpc++ dials its own connections and offers no dialer hook, but it runs a
// socket mutator on every client socket before connecting. The mutator
// remembers the latest socket and, in call mode, sizes its send buffer for
// calls at once; `SetCallMode` resizes the remembered socket later.
//
// Thread safety: every operation may be called from any thread; grpc++ calls
// the mutator on its own threads.
#pragma once

#include <memory>
#include <mutex>

struct grpc_socket_mutator;

namespace kandro::transport {

class RawConnState {
 public:
  explicit RawConnState(bool inCall) : inCall_(inCall) {}

  // A new client socket: remember it and apply call mode when it is on.
  void onSocket(int fd);
  // Switches call mode and resizes the remembered socket, if any.
  void setCallMode(bool on);
  // The connection was torn down: its socket must no longer be touched (the
  // descriptor number may be reused by another socket).
  void forget();

  int fd() const;
  bool inCall() const;

 private:
  mutable std::mutex mu_;
  int fd_ = -1;  // guarded by mu_
  bool inCall_;  // guarded by mu_
};

// A new socket mutator that reports every client socket to `state`. The
// caller hands it to grpc::ChannelArguments::SetSocketMutator, which takes
// the one reference it starts with; grpc++ frees it when its last channel is
// gone.
grpc_socket_mutator* makeSocketMutator(std::shared_ptr<RawConnState> state);

}  // namespace kandro::transport
