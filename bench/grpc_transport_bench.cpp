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

#include "pkg/frame/frame_types.h"
#include "protos/signaling.grpc.pb.h"
#include "sdk/transport/grpc/grpc_credentials.h"
#include "sdk/transport/grpc/grpc_transport.h"
#include "testing/service/self_signed_cert.h"
#include "testing/service/test_service.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace kandro;

constexpr size_t kPayload = 1024;

void reportLatency(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

// A client of the loopback service that sends messages to its own user and
// counts them as they come back.
struct LoopbackClient {
  LoopbackClient() {
    testing::ServiceOptions o;
    o.tokens = {{"tok", "alice"}};
    service = std::make_unique<testing::TestService>(o);
    transport::Options opts;
    opts.Addr = service->addrFor("grpc");
    opts.Token = "tok";
    opts.Insecure = true;
    t = std::make_unique<transport::GRPCTransport>(opts, concurrency::Clock::system());
    std::promise<void> routed;
    bool routedOnce = false;
    t->OnFrame([&, this](frame::FramePtr f) {
      if (f->Type == frame::FrameRoute && !routedOnce) {
        routedOnce = true;
        routed.set_value();
      }
      if (f->Type == frame::FrameData) {
        std::lock_guard lk(mu);
        ++received;
        cv.notify_all();
      }
    });
    if (!t->Connect().ok()) std::abort();
    frame::Frame hello;
    hello.Type = frame::FrameHello;
    hello.SetPriority(1);
    hello.Payload = frame::PayloadBytes::copyOf(std::string_view(R"({"version":1})"));
    frame::Frame auth = hello;
    auth.Type = frame::FrameAuth;
    auth.Payload = frame::PayloadBytes::copyOf(std::string_view(R"({"token":"tok"})"));
    (void)t->SendFrame(hello);
    (void)t->SendFrame(auth);
    routed.get_future().wait();
    std::string payload = R"({"to":"alice"})"
                          "\x1e" +
                          std::string(kPayload, 'x');
    message.Type = frame::FrameData;
    message.SetPriority(4);
    message.StreamID = 1;
    message.Payload = frame::PayloadBytes::copyOf(std::string_view(payload));
  }
  ~LoopbackClient() { (void)t->Close(); }

  void waitFor(uint64_t n) {
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return received >= n; });
  }

  std::unique_ptr<testing::TestService> service;
  std::unique_ptr<transport::GRPCTransport> t;
  frame::Frame message;
  std::mutex mu;
  std::condition_variable cv;
  uint64_t received = 0;
};

void BM_GrpcTransportRoundTrip(benchmark::State& state) {
  LoopbackClient c;
  std::vector<double> micros;
  uint64_t sent = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    (void)c.t->SendFrame(c.message);
    c.waitFor(++sent);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations());
  reportLatency(state, micros);
}
BENCHMARK(BM_GrpcTransportRoundTrip)->UseRealTime();

void BM_GrpcTransportThroughput(benchmark::State& state) {
  LoopbackClient c;
  const int batch = 500;
  uint64_t sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) (void)c.t->SendFrame(c.message);
    sent += batch;
    c.waitFor(sent);
  }
  state.SetItemsProcessed(state.iterations() * batch);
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
