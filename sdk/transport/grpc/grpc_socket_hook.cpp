#include "sdk/transport/grpc/grpc_socket_hook.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <type_traits>

#include <grpc/support/sync.h>

#include "internal/sockbuf/sockbuf.h"

// The socket mutator's layout in grpc 1.51 (its header is not installed):
// the vtable pointer, then the reference count. grpc calls `mutate_fd` for
// client sockets when `mutate_fd_2` is null.
struct grpc_socket_mutator_vtable {
  bool (*mutate_fd)(int fd, grpc_socket_mutator* mutator);
  int (*compare)(grpc_socket_mutator* a, grpc_socket_mutator* b);
  void (*destroy)(grpc_socket_mutator* mutator);
  bool (*mutate_fd_2)(const void* info, grpc_socket_mutator* mutator);
};

struct grpc_socket_mutator {
  const grpc_socket_mutator_vtable* vtable;
  gpr_refcount refcount;
};

namespace kandro::transport {

void RawConnState::onSocket(int fd) {
  // With keep-alive on, grpc also gives the socket a TCP user timeout of the
  // keep-alive timeout (5 s). On a busy slow or lossy link the few bytes
  // this side sends (flow-control updates, acks of file chunks) can stay
  // unacknowledged that long behind the other direction's bulk data, and the
  // kernel then drops a healthy connection ("Connection timed out"). The
  // keep-alive ping already notices a server that is gone, so the socket
  // keeps the kernel's own retransmission limits.
  const int none = 0;
  (void)setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &none, sizeof(none));
  std::lock_guard lk(mu_);
  fd_ = fd;
  if (inCall_) (void)sockbuf::ForCall(fd, true);
}

void RawConnState::setCallMode(bool on) {
  std::lock_guard lk(mu_);
  inCall_ = on;
  if (fd_ >= 0) (void)sockbuf::ForCall(fd_, on);
}

void RawConnState::forget() {
  std::lock_guard lk(mu_);
  fd_ = -1;
}

int RawConnState::fd() const {
  std::lock_guard lk(mu_);
  return fd_;
}

bool RawConnState::inCall() const {
  std::lock_guard lk(mu_);
  return inCall_;
}

namespace {

// Standard layout, so that a pointer to `base` is a pointer to the whole.
struct Mutator {
  grpc_socket_mutator base;  // grpc sees only this part
  std::shared_ptr<RawConnState>* state;
};
static_assert(std::is_standard_layout_v<Mutator>);

Mutator* self(grpc_socket_mutator* m) { return reinterpret_cast<Mutator*>(m); }

const grpc_socket_mutator_vtable kVtable{
    [](int fd, grpc_socket_mutator* m) {
      (*self(m)->state)->onSocket(fd);
      return true;
    },
    [](grpc_socket_mutator* a, grpc_socket_mutator* b) { return a == b ? 0 : (a < b ? -1 : 1); },
    [](grpc_socket_mutator* m) {
      delete self(m)->state;
      delete self(m);
    },
    nullptr,
};

}  // namespace

grpc_socket_mutator* makeSocketMutator(std::shared_ptr<RawConnState> state) {
  auto* m = new Mutator{{&kVtable, {}}, new std::shared_ptr<RawConnState>(std::move(state))};
  gpr_ref_init(&m->base.refcount, 1);
  return &m->base;
}

}  // namespace kandro::transport
