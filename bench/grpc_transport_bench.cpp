// Round trips and throughput of 1 KiB frames over the gRPC transport
// (client -> loopback service -> same client), next to a bare grpc++ echo of
// the same Signal stream over TLS on the same machine in the same run: the
// floor that the transport's queues and workers, the service's routing and the
// frame codec add to.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include "bench/support/loopback_client.h"
#include "pkg/frame/frame_types.h"
#include "protos/signaling.grpc.pb.h"
#include "sdk/transport/grpc/grpc_credentials.h"
#include "sdk/transport/grpc/grpc_transport.h"
#include "testing/service/self_signed_cert.h"
#include "testing/service/test_service.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace kandro;
using kandro::bench::kPayload;
using kandro::bench::reportLatency;

void BM_GrpcTransportRoundTrip(benchmark::State& state) {
  bench::LoopbackClient c("grpc", bench::transportOf<transport::GRPCTransport>());
  bench::messageRoundTrips(state, c);
}
BENCHMARK(BM_GrpcTransportRoundTrip)->UseRealTime();

void BM_GrpcTransportThroughput(benchmark::State& state) {
  bench::LoopbackClient c("grpc", bench::transportOf<transport::GRPCTransport>());
  bench::messageThroughput(state, c);
}
BENCHMARK(BM_GrpcTransportThroughput)->UseRealTime();

// The floor: a grpc++ server that echoes every FrameMessage, and a bare stub.
class EchoService final : public pb::Signaling::Service {
  grpc::Status Signal(grpc::ServerContext*,
                      grpc::ServerReaderWriter<pb::FrameMessage, pb::FrameMessage>* s) override {
    pb::FrameMessage m;
    while (s->Read(&m)) {
      if (!s->Write(m)) break;
    }
    return grpc::Status::OK;
  }
};

struct GrpcEcho {
  GrpcEcho() {
    auto id = testing::makeSelfSignedIdentity();
    grpc::SslServerCredentialsOptions tls;
    tls.pem_key_cert_pairs.push_back({id.privateKeyPem, id.certificatePem});
    grpc::ServerBuilder b;
    int port = 0;
    b.AddListeningPort("127.0.0.1:0", grpc::SslServerCredentials(tls), &port);
    b.RegisterService(&service);
    server = b.BuildAndStart();
    channel = grpc::CreateChannel("127.0.0.1:" + std::to_string(port),
                                  transport::channelCredentials(nullptr, true));
    stub = pb::Signaling::NewStub(channel);
    stream = stub->Signal(&ctx);
    msg.set_payload(std::string(kPayload + 12, 'x'));
  }
  ~GrpcEcho() {
    stream->WritesDone();
    (void)stream->Finish();
    server->Shutdown();
  }
  EchoService service;
  std::unique_ptr<grpc::Server> server;
  std::shared_ptr<grpc::Channel> channel;
  std::unique_ptr<pb::Signaling::Stub> stub;
  grpc::ClientContext ctx;
  std::unique_ptr<grpc::ClientReaderWriter<pb::FrameMessage, pb::FrameMessage>> stream;
  pb::FrameMessage msg;
};

void BM_GrpcEchoRoundTrip(benchmark::State& state) {
  GrpcEcho e;
  pb::FrameMessage back;
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = Clock::now();
    e.stream->Write(e.msg);
    e.stream->Read(&back);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations());
  reportLatency(state, micros);
}
BENCHMARK(BM_GrpcEchoRoundTrip)->UseRealTime();

void BM_GrpcEchoThroughput(benchmark::State& state) {
  GrpcEcho e;
  const int batch = 500;
  for (auto _ : state) {
    // The reader runs beside the writer, as the transport's receive thread
    // does.
    std::thread reader([&] {
      pb::FrameMessage back;
      for (int i = 0; i < batch; ++i) e.stream->Read(&back);
    });
    for (int i = 0; i < batch; ++i) e.stream->Write(e.msg);
    reader.join();
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_GrpcEchoThroughput)->UseRealTime();

}  // namespace
