// One open Signal stream of GRPCTransport and the grpc++ objects it lives on.
// Internal to the transport's sources.
//
// Thread safety: one receive thread reads (and finishes) the stream; writes
// and the half-close are serialised by the transport's streamSendMu_; the
// client context may be cancelled from any thread.
#pragma once

#include <memory>

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/support/sync_stream.h>

#include "protos/signaling.grpc.pb.h"
#include "sdk/transport/grpc/grpc_transport.h"

namespace kandro::transport {

struct GRPCTransport::StreamState {
  std::shared_ptr<grpc::Channel> channel;
  std::unique_ptr<pb::Signaling::Stub> stub;
  grpc::ClientContext context;
  std::unique_ptr<grpc::ClientReaderWriter<pb::FrameMessage, pb::FrameMessage>> rw;
};

}  // namespace kandro::transport
