#include "testing/service/grpc_listener.h"

#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <thread>

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/server_context.h>

#include "protos/signaling.grpc.pb.h"

namespace kandro::testing {

namespace {

using Stream = grpc::ServerReaderWriter<pb::FrameMessage, pb::FrameMessage>;

// Session ids of this listener live in a range of their own so that they never
// meet the ids of the other listeners in ServiceCore's records.
constexpr uint64_t kIdBase = uint64_t{0x6772} << 32;

}  // namespace

// One Signal stream. Frames for the client are queued and written by the
// stream's writer thread, so `sendFrame` never blocks.
class GrpcSession final : public Session {
 public:
  GrpcSession(grpc::ServerContext* ctx, Stream* stream) : ctx_(ctx), stream_(stream) {}

  uint64_t id() const override { return id_; }
  void setId(uint64_t id) { id_ = id; }

  void sendFrame(std::vector<uint8_t> encoded) override {
    {
      std::lock_guard lk(mu_);
      if (closed_ || closing_) return;
      queue_.push_back(std::move(encoded));
    }
    cv_.notify_all();
  }

  void writeLoop() {
    for (;;) {
      std::vector<uint8_t> next;
      {
        std::unique_lock lk(mu_);
        cv_.wait(lk, [&] { return closed_ || closing_ || !queue_.empty(); });
        // Closing: what was queued goes out first.
        if (closed_ || queue_.empty()) return;
        next = std::move(queue_.front());
        queue_.pop_front();
      }
      pb::FrameMessage m;
      m.set_payload(next.data(), next.size());
      if (!stream_->Write(m)) {
        cancel();
        return;
      }
    }
  }

  // After close nothing touches the stream again; the handler may return.
  void close() {
    {
      std::lock_guard lk(mu_);
      closed_ = true;
    }
    cv_.notify_all();
  }

  void cancel() {
    std::lock_guard lk(mu_);
    if (!closed_) ctx_->TryCancel();
  }
  // The stream's read then ends and the handler reports the close.
  void drop() override { cancel(); }
  // Called while one of this stream's frames is handled: once that is done
  // the handler stops reading, lets the writer send what is queued and ends
  // the stream with its status.
  void closeAfterSending() override {
    {
      std::lock_guard lk(mu_);
      closing_ = true;
    }
    cv_.notify_all();
  }
  bool closing() {
    std::lock_guard lk(mu_);
    return closing_;
  }

 private:
  uint64_t id_ = 0;
  grpc::ServerContext* ctx_;
  Stream* stream_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::vector<uint8_t>> queue_;  // guarded by mu_
  bool closed_ = false;                     // guarded by mu_
  bool closing_ = false;                    // guarded by mu_
};

class GrpcSignalingService final : public pb::Signaling::Service {
 public:
  GrpcSignalingService(GrpcListener& owner, ServiceCore& core) : owner_(owner), core_(core) {}

  grpc::Status Signal(grpc::ServerContext* ctx, Stream* stream) override {
    std::multimap<std::string, std::string> md;
    for (const auto& [k, v] : ctx->client_metadata()) {
      md.emplace(std::string(k.data(), k.size()), std::string(v.data(), v.size()));
    }
    owner_.recordMetadata(md);
    if (auto it = md.find("authorization"); it != md.end()) {
      const std::string prefix = "Bearer ";
      std::string token =
          it->second.rfind(prefix, 0) == 0 ? it->second.substr(prefix.size()) : std::string();
      if (!core_.knowsToken(token)) {
        return grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "invalid access token");
      }
    }

    auto session = std::make_shared<GrpcSession>(ctx, stream);
    owner_.add(session);
    core_.onOpen(session, "grpc");
    std::thread writer([&] { session->writeLoop(); });
    pb::FrameMessage msg;
    while (stream->Read(&msg)) {
      const std::string& p = msg.payload();
      auto replies = core_.onMessage(
          *session, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(p.data()), p.size()));
      for (auto& r : replies) session->sendFrame(std::move(r));
      if (session->closing()) break;
    }
    // A closing stream's writer ends once its queue has gone out.
    if (!session->closing()) session->close();
    writer.join();
    session->close();
    core_.onClose(*session, std::nullopt);
    owner_.remove(session->id());
    return grpc::Status::OK;
  }

 private:
  GrpcListener& owner_;
  ServiceCore& core_;
};

GrpcListener::GrpcListener(const PemIdentity& identity, ServiceCore& core, uint16_t port)
    : identity_(identity),
      core_(core),
      service_(std::make_unique<GrpcSignalingService>(*this, core)),
      port_(port),
      fixedPort_(port != 0) {
  start();
}

GrpcListener::~GrpcListener() { shutdown(); }

std::string GrpcListener::addr() const { return "127.0.0.1:" + std::to_string(port_); }

void GrpcListener::start() {
  std::lock_guard lk(serverMu_);
  if (server_) return;
  grpc::SslServerCredentialsOptions tls;
  tls.pem_key_cert_pairs.push_back({identity_.privateKeyPem, identity_.certificatePem});
  grpc::ServerBuilder builder;
  int selected = 0;
  builder.AddListeningPort("127.0.0.1:" + std::to_string(port_), grpc::SslServerCredentials(tls),
                           &selected);
  builder.RegisterService(service_.get());
  // A fixed port is this server's alone: a second server on it must fail
  // rather than share it.
  if (fixedPort_) builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
  // Clients ping every 10 s even without calls; let them.
  builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
  builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, 1000);
  builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PING_STRIKES, 0);
  server_ = builder.BuildAndStart();
  if (!server_ || selected == 0) {
    server_.reset();
    throw std::runtime_error("the gRPC server did not start");
  }
  port_ = static_cast<uint16_t>(selected);
}

void GrpcListener::stop() {
  std::unique_ptr<grpc::Server> server;
  {
    std::lock_guard lk(serverMu_);
    server = std::move(server_);
  }
  if (!server) return;
  // A deadline of now cancels every open stream at once; Shutdown returns
  // when their handlers have.
  server->Shutdown(std::chrono::system_clock::now());
  server->Wait();
}

void GrpcListener::shutdown() { stop(); }

uint64_t GrpcListener::add(const std::shared_ptr<GrpcSession>& s) {
  std::lock_guard lk(mu_);
  uint64_t id = kIdBase + ++nextId_;
  s->setId(id);
  sessions_[id] = s;
  sessionIds_.push_back(id);
  return id;
}

void GrpcListener::remove(uint64_t id) {
  std::lock_guard lk(mu_);
  sessions_.erase(id);
}

void GrpcListener::recordMetadata(std::multimap<std::string, std::string> md) {
  std::lock_guard lk(mu_);
  metadata_.push_back(std::move(md));
}

std::shared_ptr<GrpcSession> GrpcListener::find(uint64_t id) {
  std::lock_guard lk(mu_);
  auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : it->second.lock();
}

void GrpcListener::cancelStream(uint64_t id) {
  if (auto s = find(id)) s->cancel();
}

void GrpcListener::sendRaw(uint64_t id, std::vector<uint8_t> bytes) {
  if (auto s = find(id)) s->sendFrame(std::move(bytes));
}

std::vector<std::multimap<std::string, std::string>> GrpcListener::streamMetadata() const {
  std::lock_guard lk(mu_);
  return metadata_;
}

std::vector<uint64_t> GrpcListener::sessionIds() const {
  std::lock_guard lk(mu_);
  return sessionIds_;
}

std::unique_ptr<Listener> makeGrpcListener(const PemIdentity& identity, ServiceCore& core,
                                           uint16_t port) {
  return std::make_unique<GrpcListener>(identity, core, port);
}

}  // namespace kandro::testing
