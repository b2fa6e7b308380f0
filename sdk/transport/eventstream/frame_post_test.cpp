#include "sdk/transport/eventstream/frame_post.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "internal/concurrency/clock.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "sdk/transport/testsupport/capturing_logger.h"

namespace kandro::transport {
namespace {

using concurrency::Context;

std::vector<uint8_t> encode(frame::FrameType type, std::string_view payload) {
  frame::Frame f;
  f.Type = type;
  f.Payload = frame::PayloadBytes::copyOf(payload);
  auto enc = frame::EncodePooled(f);
  return {enc->bytes().begin(), enc->bytes().end()};
}

class FakeBody final : public HttpBody {
 public:
  FakeBody(std::vector<uint8_t> bytes, bool failRead, bool* readAny)
      : bytes_(std::move(bytes)), failRead_(failRead), readAny_(readAny) {}
  Result<size_t> read(std::span<uint8_t> buf, const Context&) override {
    *readAny_ = true;
    if (failRead_) return errors::make("connection reset");
    size_t n = std::min(buf.size(), bytes_.size() - pos_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, buf.begin());
    pos_ += n;
    return n;
  }
  void close() override {}

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
  bool failRead_;
  bool* readAny_;
};

// Answers every request with one scripted response and keeps what it was sent.
class FakeClient final : public HttpClient {
 public:
  Result<HttpResponse> roundTrip(const HttpRequest& req, const Context& ctx) override {
    method = req.method;
    authority = req.authority;
    path = req.path;
    headers = req.headers;
    body.assign(req.body.begin(), req.body.end());
    deadline = ctx.deadline();
    if (noAnswer) return errors::make("dial tcp: connection refused");
    HttpResponse r;
    r.status = status;
    r.body = std::make_unique<FakeBody>(answer, failRead, &bodyRead);
    return r;
  }
  std::optional<std::string> header(std::string_view name) const {
    for (const auto& h : headers) {
      if (h.name == name) return h.value;
    }
    return std::nullopt;
  }

  int status = 200;
  std::vector<uint8_t> answer;
  bool failRead = false;
  bool noAnswer = false;
  bool bodyRead = false;

  std::string method, authority, path;
  std::vector<HttpHeader> headers;
  std::vector<uint8_t> body;
  concurrency::TimePoint deadline;
};

struct Posted {
  std::vector<frame::FramePtr> queued;
  std::vector<std::vector<uint8_t>> failed;
};

Posted post(FakeClient& client, frame::FrameType type, const std::vector<uint8_t>& bytes,
            std::string sessionID = "", concurrency::Clock* clock = &concurrency::Clock::system()) {
  Posted out;
  ReceiveQueue q(8);
  FramePost p;
  p.client = &client;
  p.addr = "svc.example:8443";
  p.token = "tok-1";
  p.sessionID = std::move(sessionID);
  p.frameType = type;
  p.clock = clock;
  p.onSendFailed = [&](std::span<const uint8_t> b) { out.failed.emplace_back(b.begin(), b.end()); };
  auto decoded = frame::Decode(bytes);
  auto enc = frame::EncodePooled(**decoded);
  DoHTTPPost(Context::background(), p, std::move(*enc), q);
  while (auto f2 = q.tryPop()) out.queued.push_back(std::move(*f2));
  return out;
}

TEST(FramePostTest, RequestShape) {
  FakeClient client;
  concurrency::ManualClock clock;
  auto bytes = encode(frame::FrameData, R"({"to":"bob"})");
  post(client, frame::FrameData, bytes, "", &clock);
  EXPECT_EQ(client.method, "POST");
  EXPECT_EQ(client.authority, "svc.example:8443");
  EXPECT_EQ(client.path, "/frames");
  EXPECT_EQ(client.header("authorization"), "Bearer tok-1");
  EXPECT_EQ(client.header("content-type"), "application/octet-stream");
  EXPECT_FALSE(client.header("x-session-id"));
  EXPECT_FALSE(client.header("x-app-state"));
  EXPECT_EQ(client.body, bytes);
  EXPECT_EQ(client.deadline, clock.now() + std::chrono::seconds(45));
  EXPECT_FALSE(client.bodyRead);  // answers to ordinary frames are not read

  post(client, frame::FrameData, bytes, "sess-9");
  EXPECT_EQ(client.header("x-session-id"), "sess-9");
}

TEST(FramePostTest, HandshakeAnswers) {
  const auto route = encode(frame::FrameRoute, R"({"peerId":"alice"})");
  const auto serverHello = encode(frame::FrameHello, R"({"features":[]})");
  const auto refused = encode(frame::FrameError, R"({"original_type":9,"message":"bad token"})");
  struct Row {
    const char* name;
    frame::FrameType posted;
    std::vector<uint8_t> answer;
    bool failRead;
    std::optional<frame::FrameType> queued;  // none: nothing queued
    std::string payloadHas;
  };
  const std::array<Row, 9> rows{{
      {"hello empty", frame::FrameHello, {}, false, std::nullopt, ""},
      {"hello answer", frame::FrameHello, serverHello, false, frame::FrameHello, "features"},
      {"hello unreadable", frame::FrameHello, serverHello, true, std::nullopt, ""},
      {"auth route", frame::FrameAuth, route, false, frame::FrameRoute, "alice"},
      {"auth refused", frame::FrameAuth, refused, false, frame::FrameError, "bad token"},
      {"auth empty", frame::FrameAuth, {}, false, frame::FrameRoute, ""},
      {"auth not route", frame::FrameAuth, serverHello, false, frame::FrameRoute, ""},
      {"auth not a frame", frame::FrameAuth, {1, 2, 3}, false, frame::FrameRoute, ""},
      {"auth unreadable", frame::FrameAuth, route, true, frame::FrameRoute, ""},
  }};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    FakeClient client;
    client.answer = r.answer;
    client.failRead = r.failRead;
    auto got = post(client, r.posted, encode(r.posted, "{}"));
    EXPECT_TRUE(got.failed.empty());
    if (!r.queued) {
      EXPECT_TRUE(got.queued.empty());
      continue;
    }
    ASSERT_EQ(got.queued.size(), 1u);
    EXPECT_EQ(got.queued[0]->Type, *r.queued);
    if (r.payloadHas.empty()) {
      // The synthetic ROUTE: an empty object and a zero header.
      EXPECT_EQ(got.queued[0]->Payload.text(), "{}");
      EXPECT_EQ(got.queued[0]->Flags, 0);
      EXPECT_EQ(got.queued[0]->StreamID, 0u);
    } else {
      EXPECT_NE(got.queued[0]->Payload.text().find(r.payloadHas), std::string_view::npos)
          << got.queued[0]->Payload.text();
    }
  }
}

TEST(FramePostTest, FailuresReachTheHook) {
  testutil::ScopedCapture capture;
  const auto bytes = encode(frame::FrameData, "x");
  {
    FakeClient client;
    client.status = 503;
    client.answer = {'b', 'u', 's', 'y'};
    auto got = post(client, frame::FrameData, bytes);
    ASSERT_EQ(got.failed.size(), 1u);
    EXPECT_EQ(got.failed[0], bytes);
    auto lines = capture.log->linesStartingWith("SSE send failed");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "SSE send failed status=503 body=busy");
  }
  {
    FakeClient client;
    client.noAnswer = true;
    auto got = post(client, frame::FrameAuth, encode(frame::FrameAuth, "{}"));
    ASSERT_EQ(got.failed.size(), 1u);
    EXPECT_TRUE(got.queued.empty());
    EXPECT_EQ(capture.log->linesStartingWith("SSE send failed").size(), 2u);
  }
}

TEST(FramePostTest, AppStateHeader) {
  struct Row {
    const char* name;
    std::function<std::string()> fn;
    std::optional<std::string> header;
  };
  const std::array<Row, 3> rows{{{"unset", nullptr, std::nullopt},
                                 {"empty", [] { return std::string(); }, std::nullopt},
                                 {"set", [] { return std::string("background"); }, "background"}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    HttpRequest req;
    setAppStateHeader(req, r.fn);
    if (r.header) {
      ASSERT_EQ(req.headers.size(), 1u);
      EXPECT_EQ(req.headers[0].name, "x-app-state");
      EXPECT_EQ(req.headers[0].value, *r.header);
    } else {
      EXPECT_TRUE(req.headers.empty());
    }
  }
}

}  // namespace
}  // namespace kandro::transport
