// Dialing the identity connection and running its exchanges.
#include "sdk/client/account/identity_client.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "internal/concurrency/select.h"
#include "internal/config/config.h"
#include "internal/logger/outside_text.h"
#include "pkg/frame/json_document.h"
#include "sdk/transport/addr_for_mode.h"
#include "sdk/transport/factory/create_transport.h"

namespace kandro::client {

namespace log = kandro::logger;
using namespace std::chrono_literals;

IdentityOption WithIdentityAddr(std::string addr) {
  return [addr = std::move(addr)](IdentityOptions& o) { o.addr = addr; };
}
IdentityOption WithIdentityMode(std::string mode) {
  return [mode = std::move(mode)](IdentityOptions& o) { o.mode = mode; };
}
IdentityOption WithIdentityTimeout(std::chrono::nanoseconds timeout) {
  return [timeout](IdentityOptions& o) { o.timeout = timeout; };
}
IdentityOption WithIdentityInsecure() {
  return [](IdentityOptions& o) { o.insecure = true; };
}

Result<std::vector<std::string>> identityModes(std::string_view mode) {
  if (mode.empty() || mode == "auto") return std::vector<std::string>{"quic", "grpc", "ws"};
  if (mode == "ws" || mode == "grpc" || mode == "quic") {
    return std::vector<std::string>{std::string(mode)};
  }
  return errors::format(
      "identity: bootstrap mode \"{}\" not supported \u2014 use \"ws\", \"quic\", \"grpc\" or "
      "\"auto\"",
      mode);
}

IdentityDialer defaultIdentityDialer() {
  IdentityDialer d;
  d.addrFor = [](std::string_view addr, std::string_view mode) {
    return transport::AddrForMode(addr, mode);
  };
  d.create = [](const transport::Options& o) { return transport::CreateTransport(o); };
  // No port probe is available to this layer yet: every mode counts as silent,
  // which keeps the list order.
  d.probe = [](const std::string&, const std::vector<std::string>&) {
    return std::map<std::string, bool>{};
  };
  return d;
}

IdentityClient::IdentityClient(std::unique_ptr<transport::Transport> t,
                               std::shared_ptr<logger::Logger> log,
                               std::chrono::nanoseconds timeout)
    : transport_(std::move(t)), logger_(std::move(log)), timeout_(timeout) {}

IdentityClient::~IdentityClient() { (void)Close(); }

void IdentityClient::SetDevice(std::string deviceLabel, std::string platform,
                               std::string appVersion) {
  deviceLabel_ = std::move(deviceLabel);
  platform_ = std::move(platform);
  appVersion_ = std::move(appVersion);
}

void IdentityClient::SetDeviceSecret(std::string secret) { deviceSecret_ = std::move(secret); }

Status IdentityClient::closeTransport() {
  std::call_once(closeOnce_, [this] { closeErr_ = transport_->Close(); });
  return closeErr_;
}

Status IdentityClient::Close() {
  {
    std::lock_guard lk(mu_);
    closed_ = true;
  }
  return closeTransport();
}

void IdentityClient::handleFrame(frame::FramePtr f) {
  if (!f) return;
  const frame::FrameType t = f->Type;
  if (t == frame::FramePing) {
    frame::Frame pong;
    pong.Type = frame::FramePong;
    pong.StreamID = f->StreamID;
    (void)transport_->SendFrame(pong);
    return;
  }
  if (t == frame::FramePong || t == frame::FrameHello || t == frame::FrameHeartbeat) return;
  if (t == frame::FrameRoute) {
    (void)ready_.release();
    return;
  }
  if (t == frame::FrameError ||
      (t >= frame::RegisterCheckUsername && t <= frame::RecoverByEmailResult)) {
    std::shared_ptr<concurrency::BoundedQueue<frame::FramePtr>> q;
    {
      std::lock_guard lk(mu_);
      q = pending_;
    }
    if (!q) return;
    // The transport takes its record back once we return: keep a copy.
    frame::FramePtr copy = frame::GetFrame();
    copy->Type = f->Type;
    copy->Flags = f->Flags;
    copy->Ext = f->Ext;
    copy->StreamID = f->StreamID;
    copy->Payload = frame::PayloadBytes::copyOf(f->Payload.bytes());
    (void)q->tryPush(std::move(copy));
    return;
  }
  logger_->debug("identity client: ignoring unexpected frame", {log::integer("type", t)});
}

Error parseServerError(std::string_view payload) {
  const auto j = frame::parseJsonDocument(payload);
  // The server's text goes on cut and with its control characters escaped.
  const std::string message =
      logger::boundedOutsideText(j ? frame::jsonTextMember(*j, "message") : "");
  if (message.empty()) {
    return errors::format("identity: server error: {}", logger::boundedOutsideText(payload));
  }
  return errors::format("identity: server rejected request: {}", message);
}

Result<frame::FramePtr> IdentityClient::roundTrip(const frame::Frame& request,
                                                  frame::FrameType replyType) {
  std::lock_guard call(callMu_);
  auto q = std::make_shared<concurrency::BoundedQueue<frame::FramePtr>>(1);
  {
    std::lock_guard lk(mu_);
    if (closed_) return errors::make("identity: client is closed");
    pending_ = q;
  }
  struct ClearPending {
    IdentityClient* c;
    ~ClearPending() {
      std::lock_guard lk(c->mu_);
      c->pending_.reset();
    }
  } clear{this};

  if (Status s = transport_->SendFrame(request); !s.ok()) {
    return errors::wrapf(s, "identity: send {}", frame::identityFrameName(request.Type));
  }
  auto& clock = concurrency::Clock::system();
  std::optional<frame::FramePtr> got;
  // Wait for the reply or the time limit.
  (void)concurrency::select(
      {q->recv(got), concurrency::after(clock, clock.deadlineAfter(timeout_))}, clock);
  if (!got) {
    return errors::format("identity: timeout waiting for {}", frame::identityFrameName(replyType));
  }
  frame::FramePtr reply = std::move(*got);
  if (reply->Type == frame::FrameError) return parseServerError(reply->Payload.text());
  if (reply->Type != replyType) {
    return errors::format("identity: expected {}, got frame type 0x{:X}",
                          frame::identityFrameName(replyType), reply->Type);
  }
  return reply;
}

Result<std::unique_ptr<IdentityClient>> dialOne(const IdentityOptions& o,
                                                const IdentityDialer& dialer,
                                                const std::string& mode,
                                                std::chrono::nanoseconds attempt) {
  transport::Options to;
  to.Addr = dialer.addrFor(o.addr, mode);
  to.Insecure = o.insecure;
  to.Timeout = attempt;
  to.Mode = mode;
  to.Bootstrap = true;
  auto t = dialer.create(to);
  if (!t.ok()) return errors::wrap(t.error(), "create transport");

  std::unique_ptr<IdentityClient> c(new IdentityClient(std::move(*t), o.logger, o.timeout));
  IdentityClient* raw = c.get();
  c->transport_->OnFrame([raw](frame::FramePtr f) { raw->handleFrame(std::move(f)); });
  if (Status s = c->transport_->Connect(); !s.ok()) {
    (void)c->closeTransport();
    return errors::wrap(s, "transport connect");
  }
  for (auto [type, body] :
       {std::pair{frame::FrameHello, kIdentityHello}, std::pair{frame::FrameAuth, kIdentityAuth}}) {
    frame::Frame f;
    f.Type = type;
    f.Payload = frame::PayloadBytes::copyOf(body);
    if (Status s = c->transport_->SendFrame(f); !s.ok()) {
      (void)c->closeTransport();
      return s;
    }
  }
  if (!c->ready_.waitUntil(concurrency::Clock::system().deadlineAfter(attempt))) {
    (void)c->closeTransport();
    return errors::make("timeout waiting for bootstrap ROUTE");
  }
  return c;
}

Result<std::unique_ptr<IdentityClient>> dialIdentityWith(const std::vector<IdentityOption>& opts,
                                                         const IdentityDialer& dialer) {
  IdentityOptions o;
  o.timeout = config::GetDuration("sdk.client.identity_op_timeout", 15s);
  for (const auto& opt : opts) opt(o);
  if (o.addr.empty()) return errors::make("identity: server address is required");
  if (!o.logger) o.logger = logger::S();
  auto modes = identityModes(o.mode);
  if (!modes.ok()) return modes.error();

  auto attempt = o.timeout;
  if (modes->size() > 1) {
    attempt = std::min(attempt, config::GetDuration("sdk.client.bootstrap_probe_timeout", 5s));
    auto open = dialer.probe(o.addr, *modes);
    auto isOpen = [&](const std::string& m) {
      auto it = open.find(m);
      return it != open.end() && it->second;
    };
    std::stable_partition(modes->begin(), modes->end(), isOpen);
  }

  std::vector<std::string> failures;
  for (const auto& mode : *modes) {
    auto c = dialOne(o, dialer, mode, attempt);
    if (c.ok()) return c;
    o.logger->warn("identity: bootstrap dial attempt failed",
                   {log::str("mode", mode), log::str("addr", o.addr), log::err(c.error())});
    failures.push_back(fmt::format("{}: {}", mode, c.error().message()));
  }
  return errors::format("identity: all bootstrap transports failed: {}", fmt::join(failures, "; "));
}

Result<std::unique_ptr<IdentityClient>> DialIdentity(const std::vector<IdentityOption>& opts) {
  return dialIdentityWith(opts, defaultIdentityDialer());
}

}  // namespace kandro::client
