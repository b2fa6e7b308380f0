// Making one connection of GRPCTransport: the channel with its credentials and
// options, the wait for its first connection attempt, and the Signal stream.
#include <grpcpp/create_channel.h>
#include <grpcpp/support/channel_arguments.h>

#include "sdk/transport/grpc/grpc_credentials.h"
#include "sdk/transport/grpc/grpc_errors.h"
#include "sdk/transport/grpc/grpc_socket_hook.h"
#include "sdk/transport/grpc/grpc_stream.h"
#include "sdk/transport/tls_settings.h"

namespace kandro::transport {

namespace {

// How often the wait for the first connection attempt looks at the
// transport's lifetime.
constexpr auto kStatePoll = std::chrono::milliseconds(100);
// The flow-control window of connections made for calls.
constexpr int kCallWindow = 65536;

std::chrono::system_clock::time_point realDeadline(std::chrono::nanoseconds d) {
  return std::chrono::system_clock::now() +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(d);
}

}  // namespace

Result<GRPCTransport::Stream> GRPCTransport::openStream() {
  grpc::ChannelArguments args;
  args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 10000);
  args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 5000);
  args.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
  // grpc++ stops pinging after two pings without data unless told otherwise.
  args.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
  // Every connection starts from scratch: a subchannel shared with an
  // earlier, failed channel would still be in grpc's own backoff.
  args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  if (opts_.ForCall) {
    // Small, fixed windows so that a call's media is not queued behind bulk
    // data; the automatic window growth would undo them.
    args.SetInt(GRPC_ARG_HTTP2_STREAM_LOOKAHEAD_BYTES, kCallWindow);
    args.SetInt(GRPC_ARG_HTTP2_BDP_PROBE, 0);
  }
  if (opts_.TlsCfg && !opts_.TlsCfg->ServerName.empty()) {
    args.SetSslTargetNameOverride(opts_.TlsCfg->ServerName);
  }
  args.SetSocketMutator(makeSocketMutator(raw_));

  auto creds = channelCredentials(opts_.TlsCfg.get(), opts_.Insecure);
  if (auto call = callCredentials(opts_.Bootstrap, tokens_)) {
    creds = grpc::CompositeChannelCredentials(creds, call);
  }
  auto channel = grpc::CreateCustomChannel(opts_.Addr, creds, args);
  if (!channel) return errors::make("gRPC dial failed: no channel");

  // Wait for the channel's first connection attempt: an unreachable or
  // refusing service fails the opening here rather than in the first read.
  const bool bounded = opts_.Timeout.count() > 0;
  const auto until = std::chrono::steady_clock::now() + opts_.Timeout;
  auto state = channel->GetState(true);
  while (state != GRPC_CHANNEL_READY) {
    if (ctx_.done()) return errors::wrap(ctx_.err(), "gRPC Signal stream open failed");
    if (state == GRPC_CHANNEL_TRANSIENT_FAILURE || state == GRPC_CHANNEL_SHUTDOWN) break;
    if (bounded && std::chrono::steady_clock::now() >= until) {
      return errors::wrap(errors::ErrDeadlineExceeded, "gRPC dial failed");
    }
    (void)channel->WaitForStateChange(state, realDeadline(kStatePoll));
    state = channel->GetState(false);
  }

  auto s = std::make_shared<StreamState>();
  s->channel = channel;
  s->stub = pb::Signaling::NewStub(channel);
  s->rw = s->stub->Signal(&s->context);
  if (state != GRPC_CHANNEL_READY) {
    // The call fails at once on a failed channel; its status says why.
    grpc::Status st = s->rw->Finish();
    Error cause = st.ok() ? errors::make("connection failed")
                          : grpcStreamEnded(st.error_code(), st.error_message());
    return errors::wrap(cause, "gRPC Signal stream open failed");
  }
  return s;
}

void GRPCTransport::teardown(const Stream& s) {
  if (!s) return;
  // Cancelling first ends a write that is stuck on flow control, so the
  // half-close below never waits behind it.
  s->context.TryCancel();
  std::lock_guard lk(streamSendMu_);
  (void)s->rw->WritesDone();
}

}  // namespace kandro::transport
