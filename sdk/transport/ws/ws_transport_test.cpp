// The WebSocket transport against the loopback service over real TLS sockets.
#include "sdk/transport/ws/ws_transport.h"

#include <gtest/gtest.h>

#include <array>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "internal/config/registry.h"
#include "internal/logger/logger.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "sdk/transport/net_errors.h"
#include "sdk/transport/testsupport/capturing_logger.h"
#include "sdk/transport/testsupport/loss_reports.h"
#include "sdk/transport/testsupport/service_loss_checks.h"
#include "sdk/transport/testsupport/test_frames.h"
#include "sdk/transport/ws/ws_errors.h"
#include "testing/service/test_service.h"

namespace kandro::transport {
namespace {

using testutil::CapturingLogger;
using testutil::hello;
using testutil::makeFrame;
frame::Frame auth(const std::string& token) { return testutil::auth(token, "alice"); }

using concurrency::ManualClock;
using std::chrono::seconds;
using testing::ConnectionRecord;
using testing::TestService;

using Records = std::vector<ConnectionRecord>;

std::vector<uint16_t> typesOf(const ConnectionRecord& r) {
  std::vector<uint16_t> out;
  for (const auto& f : r.frames) out.push_back(f.type);
  return out;
}

class WsTransportTest : public ::testing::Test {
 protected:
  testing::ServiceOptions serviceOptions() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    return o;
  }

  std::unique_ptr<WsTransport> make(concurrency::Clock& clock = concurrency::Clock::system()) {
    Options o;
    o.Addr = service->wsAddr();
    o.Insecure = true;
    o.Timeout = seconds(5);
    o.OnSendFailed = [this](std::span<const uint8_t> bytes) {
      std::lock_guard lk(failedMu);
      failed.emplace_back(bytes.begin(), bytes.end());
      failedCv.notify_all();
    };
    return std::make_unique<WsTransport>(o, clock);
  }

  bool waitService(const std::function<bool(const Records&)>& pred) {
    return service->core().waitUntil(pred, std::chrono::seconds(20));
  }

  bool waitFailed(size_t n) {
    std::unique_lock lk(failedMu);
    return failedCv.wait_for(lk, seconds(20), [&] { return failed.size() >= n; });
  }

  std::unique_ptr<TestService> service = std::make_unique<TestService>(serviceOptions());
  std::mutex failedMu;
  std::condition_variable failedCv;
  std::vector<std::vector<uint8_t>> failed;
};

TEST_F(WsTransportTest, NewRefusesEmptyAddress) {
  auto t = NewWsTransport(Options{});
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error().message(), "address required for ws transport");
}

// HELLO and AUTH pass the closed session gate; a normal frame sent before
// them is held until the service's ROUTE and written after.
TEST_F(WsTransportTest, HandshakePassesGateAndHeldFrameFollowsRoute) {
  auto t = make();
  std::promise<void> routed;
  t->OnFrame([&](frame::FramePtr f) {
    if (f->Type == frame::FrameRoute) routed.set_value();
  });
  ASSERT_TRUE(t->Connect().ok());
  EXPECT_TRUE(t->IsConnected());
  EXPECT_EQ(t->ConnID(), 1u);

  ASSERT_TRUE(t->SendFrame(makeFrame(frame::FrameData, 4,
                                     R"({"to":"bob"})"
                                     "\x1e"
                                     "hi",
                                     1))
                  .ok());
  ASSERT_TRUE(t->SendFrame(hello()).ok());
  ASSERT_TRUE(t->SendFrame(auth("tok-a")).ok());
  ASSERT_EQ(routed.get_future().wait_for(seconds(20)), std::future_status::ready);
  ASSERT_TRUE(waitService([](const Records& r) { return !r.empty() && r[0].frames.size() == 3; }));
  EXPECT_EQ(typesOf(service->core().snapshot()[0]),
            (std::vector<uint16_t>{frame::FrameHello, frame::FrameAuth, frame::FrameData}));
  EXPECT_TRUE(t->Close().ok());
}

// Without a ROUTE the held frame is dropped after 5 s and handed to the
// send-failure hook instead of vanishing.
TEST_F(WsTransportTest, FrameWithoutRouteIsReportedAfterFiveSeconds) {
  service->core().setSendRoute(false);
  ManualClock clock;
  auto t = make(clock);
  ASSERT_TRUE(t->Connect().ok());
  frame::Frame data = makeFrame(frame::FrameData, 4, "payload", 1);
  ASSERT_TRUE(t->SendFrame(data).ok());
  ASSERT_TRUE(t->SendFrame(hello()).ok());
  ASSERT_TRUE(t->SendFrame(auth("tok-a")).ok());
  ASSERT_TRUE(waitService([](const Records& r) { return !r.empty() && r[0].frames.size() == 2; }));

  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + wsWriteWait));
  clock.advance(wsWriteWait);
  ASSERT_TRUE(waitFailed(1));
  auto encoded = frame::EncodePooled(&data);
  EXPECT_EQ(failed[0], std::vector<uint8_t>(encoded->bytes().begin(), encoded->bytes().end()));
  EXPECT_EQ(service->core().snapshot()[0].frames.size(), 2u);
  EXPECT_TRUE(t->Close().ok());
}

// With the writer stalled on a closed gate: high before low, a full media
// queue pushes out its oldest media frame only, and chat frames survive.
TEST_F(WsTransportTest, PriorityOrderAndMediaOverflow) {
  service->core().setSendRoute(false);
  ManualClock clock;
  auto t = make(clock);
  ASSERT_TRUE(t->Connect().ok());
  ASSERT_TRUE(t->SendFrame(makeFrame(frame::FrameData, 4, "first", 1)).ok());
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + wsWriteWait));  // writer holds "first"

  ASSERT_TRUE(t->SendFrame(makeFrame(frame::FrameData, 16, "low", 1)).ok());
  ASSERT_TRUE(t->SendFrame(makeFrame(frame::FrameData, 1, "high", 1)).ok());
  for (uint32_t i = 1; i <= wsMediaQueue + 1; ++i) {
    ASSERT_TRUE(t->SendFrameMedia(makeFrame(frame::FrameAudio, 0, "a", i)).ok());
  }
  ASSERT_TRUE(t->SendFrame(makeFrame(frame::FrameData, 4, "chat", 1)).ok());

  service->core().setSendRoute(true);
  ASSERT_TRUE(t->SendFrame(auth("tok-a")).ok());
  const size_t expected = 1 /*auth*/ + 1 /*first*/ + 2 /*high, low*/ + wsMediaQueue + 1 /*chat*/;
  ASSERT_TRUE(
      waitService([&](const Records& r) { return !r.empty() && r[0].frames.size() == expected; }));

  auto frames = service->core().snapshot()[0].frames;
  EXPECT_EQ(frames[0].type, frame::FrameAuth);
  EXPECT_EQ(frames[1].payload, "first");
  EXPECT_EQ(frames[2].payload, "high");
  std::vector<uint32_t> media;
  bool sawChat = false, sawLow = false;
  for (size_t i = 3; i < frames.size(); ++i) {
    if (frames[i].type == frame::FrameAudio) media.push_back(frames[i].streamId);
    if (frames[i].payload == "chat") sawChat = true;
    if (frames[i].payload == "low") sawLow = true;
  }
  EXPECT_TRUE(sawChat);
  EXPECT_TRUE(sawLow);
  ASSERT_EQ(media.size(), wsMediaQueue);
  EXPECT_EQ(media.front(), 2u);  // the oldest media frame was the one dropped
  EXPECT_EQ(media.back(), wsMediaQueue + 1);
  EXPECT_TRUE(t->Close().ok());
}

// A burst well past one write batch, with frames larger than a batch's byte
// budget among them, reaches the service whole, once each and in the order
// sent.
TEST_F(WsTransportTest, BurstArrivesWholeAndInOrder) {
  auto t = make();
  std::promise<void> routed;
  t->OnFrame([&](frame::FramePtr f) {
    if (f->Type == frame::FrameRoute) routed.set_value();
  });
  ASSERT_TRUE(t->Connect().ok());
  ASSERT_TRUE(t->SendFrame(hello()).ok());
  ASSERT_TRUE(t->SendFrame(auth("tok-a")).ok());
  ASSERT_EQ(routed.get_future().wait_for(seconds(20)), std::future_status::ready);

  constexpr size_t kFrames = 600;
  const auto payloadOf = [](size_t i) {
    std::string p = R"({"to":"bob"})"
                    "\x1e" +
                    std::to_string(i) + ":";
    p.resize(i % 50 == 49 ? 300 * 1024 : 16 + i % 2000, static_cast<char>('a' + i % 26));
    return p;
  };
  for (size_t i = 0; i < kFrames; ++i) {
    ASSERT_TRUE(t->SendFrame(makeFrame(frame::FrameData, 4, payloadOf(i), 1)).ok());
  }
  ASSERT_TRUE(waitService(
      [&](const Records& r) { return !r.empty() && r[0].frames.size() >= 2 + kFrames; }));
  auto frames = service->core().snapshot()[0].frames;
  ASSERT_EQ(frames.size(), 2 + kFrames);
  for (size_t i = 0; i < kFrames; ++i) {
    ASSERT_EQ(frames[2 + i].payload, payloadOf(i)) << "frame " << i;
  }
  EXPECT_TRUE(t->Close().ok());
}

// Frames that come one by one, after the io thread has written everything
// and waits for more, and bursts from several threads at once: each frame
// reaches the service whole, once, and in the order its sender sent it;
// media frames too.
TEST_F(WsTransportTest, FramesSentWhileWritesWaitArriveOnceAndInOrder) {
  auto t = make();
  std::promise<void> routed;
  t->OnFrame([&](frame::FramePtr f) {
    if (f->Type == frame::FrameRoute) routed.set_value();
  });
  ASSERT_TRUE(t->Connect().ok());
  ASSERT_TRUE(t->SendFrame(hello()).ok());
  ASSERT_TRUE(t->SendFrame(auth("tok-a")).ok());
  ASSERT_EQ(routed.get_future().wait_for(seconds(20)), std::future_status::ready);
  const auto payloadOf = [](int sender, int i) {
    return R"({"to":"bob"})"
           "\x1e" +
           std::to_string(sender) + ":" + std::to_string(i);
  };
  const auto dataFrames = [](const Records& r) {
    size_t n = 0;
    for (const auto& f : r[0].frames) n += f.type == frame::FrameData ? 1 : 0;
    return n;
  };

  // One at a time: every frame but the first of each ten finds the writes
  // waiting for more once the ten before it have arrived.
  constexpr int kOneByOne = 60;
  for (int i = 0; i < kOneByOne; ++i) {
    ASSERT_TRUE(t->SendFrame(makeFrame(frame::FrameData, 4, payloadOf(0, i), 1)).ok());
    if (i % 10 == 9) {
      ASSERT_TRUE(waitService([&](const Records& r) { return dataFrames(r) == size_t(i) + 1; }));
    }
  }
  // Bursts from three threads and media from a fourth.
  constexpr int kSenders = 3, kEach = 200, kMedia = 50;
  std::vector<std::thread> senders;
  for (int s = 1; s <= kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kEach; ++i) {
        EXPECT_TRUE(t->SendFrame(makeFrame(frame::FrameData, 4, payloadOf(s, i), 1)).ok());
      }
    });
  }
  senders.emplace_back([&] {
    for (uint32_t i = 1; i <= kMedia; ++i) {
      EXPECT_TRUE(t->SendFrameMedia(makeFrame(frame::FrameAudio, 0, "m", i)).ok());
    }
  });
  for (auto& th : senders) th.join();
  const size_t total = kOneByOne + kSenders * kEach;
  ASSERT_TRUE(waitService([&](const Records& r) { return dataFrames(r) >= total; }));
  ASSERT_TRUE(waitService([&](const Records& r) {
    size_t media = 0;
    for (const auto& f : r[0].frames) media += f.type == frame::FrameAudio ? 1 : 0;
    return media >= kMedia;
  }));

  std::array<int, kSenders + 1> next{};
  uint32_t nextMedia = 1;
  size_t data = 0;
  const Records records = service->core().snapshot();
  for (const auto& f : records[0].frames) {
    if (f.type == frame::FrameAudio) {
      EXPECT_EQ(f.streamId, nextMedia++);
      continue;
    }
    if (f.type != frame::FrameData) continue;
    ++data;
    const size_t sep = f.payload.find('\x1e');
    ASSERT_NE(sep, std::string::npos) << f.payload;
    const int sender = f.payload[sep + 1] - '0';
    ASSERT_TRUE(sender >= 0 && sender <= kSenders) << f.payload;
    EXPECT_EQ(f.payload, payloadOf(sender, next[sender]));
    ++next[sender];
  }
  EXPECT_EQ(data, total);
  EXPECT_EQ(nextMedia, kMedia + 1u);
  EXPECT_TRUE(t->Close().ok());
}

// Messages that come faster than the handler takes them are read ahead, and
// each is handed over whole, in order, and intact while its handler runs,
// big ones among them.
TEST_F(WsTransportTest, ReadAheadHandsOverEveryMessageInOrder) {
  auto t = make();
  constexpr uint32_t kMessages = 200;
  const auto payloadOf = [](uint32_t i) {
    std::string p = std::to_string(i) + ":";
    p.resize(i % 40 == 0 ? 100 * 1024 : 32 + i * 7, static_cast<char>('a' + i % 26));
    return p;
  };
  std::promise<void> release, all;
  std::shared_future<void> released = release.get_future().share();
  std::vector<std::string> got;  // only the read task touches it until `all`
  t->OnFrame([&](frame::FramePtr f) {
    if (f->Type != frame::FrameData) return;
    if (f->StreamID == 1) released.wait();  // the rest arrive meanwhile
    got.emplace_back(f->Payload.text());
    if (got.size() == kMessages) all.set_value();
  });
  ASSERT_TRUE(t->Connect().ok());
  ASSERT_TRUE(waitService([](const Records& r) { return r.size() == 1; }));
  for (uint32_t i = 1; i <= kMessages; ++i) {
    service->ws().sendRaw(1, testing::encodeFrame(frame::FrameData, 4, i, payloadOf(i)), false);
  }
  service->ws().stopAccepting();  // returns once the service has taken every message
  release.set_value();
  ASSERT_EQ(all.get_future().wait_for(seconds(20)), std::future_status::ready);
  for (uint32_t i = 1; i <= kMessages; ++i) EXPECT_EQ(got[i - 1], payloadOf(i)) << "message " << i;
  EXPECT_TRUE(t->Close().ok());
}

// What the service sent before it closed the connection is handed over even
// when a failed write finds the connection gone before the handler has taken
// it all: the service's answer to a sign-out of this session arrives just
// before its close.
TEST_F(WsTransportTest, MessagesReceivedBeforeALostConnectionAreHandedOver) {
  auto t = make();
  std::promise<void> routed, release, last;
  std::shared_future<void> released = release.get_future().share();
  std::vector<uint32_t> got;  // only the read task touches it until `last`
  t->OnFrame([&](frame::FramePtr f) {
    if (f->Type == frame::FrameRoute) routed.set_value();
    if (f->Type != frame::FrameData) return;
    if (f->StreamID == 1) released.wait();  // the rest arrive meanwhile
    got.push_back(f->StreamID);
    if (f->StreamID == 3) last.set_value();
  });
  ASSERT_TRUE(t->Connect().ok());
  ASSERT_TRUE(t->SendFrame(hello()).ok());
  ASSERT_TRUE(t->SendFrame(auth("tok-a")).ok());
  ASSERT_EQ(routed.get_future().wait_for(seconds(20)), std::future_status::ready);
  for (uint32_t i = 1; i <= 3; ++i) {
    service->ws().sendRaw(1, testing::encodeFrame(frame::FrameData, 4, i, "answer"), false);
  }
  service->ws().stopAccepting();  // no new connection takes over
  service->ws().closeConnection(1, 1000);
  // The handler still holds the first message: only a write can find the
  // connection gone.
  for (int i = 0; i < 1000 && t->IsConnected(); ++i) {
    (void)t->SendFrame(makeFrame(frame::FrameHeartbeat, 1, "", 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(t->IsConnected());
  release.set_value();
  ASSERT_EQ(last.get_future().wait_for(seconds(20)), std::future_status::ready);
  EXPECT_EQ(got, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_TRUE(t->Close().ok());
}

// Ready for more while no frame given to SendFrame waits for the writer: the
// frame the writer holds does not count, nor do media frames; the writer
// taking the waiting frame makes it ready again.
TEST_F(WsTransportTest, ReadyForMoreWhileNoFrameWaitsForTheWriter) {
  service->core().setSendRoute(false);
  ManualClock clock;
  auto t = make(clock);
  const auto ready = [&] { return concurrency::trySelect({t->ReadyForMore()}) >= 0; };
  const auto becomesReady = [&] {
    auto& real = concurrency::Clock::system();
    return concurrency::select(
               {t->ReadyForMore(), concurrency::after(real, real.deadlineAfter(seconds(20)))},
               real) == 0;
  };
  ASSERT_TRUE(t->Connect().ok());
  EXPECT_TRUE(ready());
  ASSERT_TRUE(t->SendFrame(makeFrame(frame::FrameData, 16, "first", 1)).ok());
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + wsWriteWait));  // writer holds "first"
  EXPECT_TRUE(ready());

  ASSERT_TRUE(t->SendFrame(makeFrame(frame::FrameData, 4, "second", 1)).ok());
  EXPECT_FALSE(ready());
  ASSERT_TRUE(t->SendFrameMedia(makeFrame(frame::FrameAudio, 0, "a", 1)).ok());
  EXPECT_FALSE(ready());

  service->core().setSendRoute(true);
  ASSERT_TRUE(t->SendFrame(auth("tok-a")).ok());
  EXPECT_TRUE(becomesReady());
  ASSERT_TRUE(waitService([](const Records& r) { return !r.empty() && r[0].frames.size() == 4; }));
  EXPECT_TRUE(t->Close().ok());
}

// A transport that closes with a frame waiting is ready for good: its
// sender's next SendFrame fails at once instead of waiting.
TEST_F(WsTransportTest, ReadyForMoreOnceClosed) {
  ManualClock clock;
  auto t = make(clock);
  ASSERT_TRUE(t->Connect().ok());
  ASSERT_TRUE(t->SendFrame(makeFrame(frame::FrameData, 4, "held", 1)).ok());
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + wsWriteWait));  // no ROUTE comes
  ASSERT_TRUE(t->SendFrame(makeFrame(frame::FrameData, 4, "waiting", 1)).ok());
  EXPECT_EQ(concurrency::trySelect({t->ReadyForMore()}), -1);
  EXPECT_TRUE(t->Close().ok());
  EXPECT_EQ(concurrency::trySelect({t->ReadyForMore()}), 0);
  EXPECT_TRUE(
      errors::is(t->SendFrame(makeFrame(frame::FrameData, 4, "late", 1)), ErrWsNotConnected));
}

// Pings carry "ping" and their pongs keep the connection past the read
// deadline; a service that stops answering loses the connection.
TEST_F(WsTransportTest, OnlyPongsExtendTheReadDeadline) {
  config::Registry reg;
  reg.set("sdk.transport.ws.ping_interval", "50ms");
  reg.set("sdk.transport.ws.read_deadline", "400ms");
  config::ScopedRegistry scoped(std::move(reg));

  auto t = make();
  std::promise<void> routed, reconnected;
  t->OnFrame([&](frame::FramePtr f) {
    if (f->Type == frame::FrameRoute) routed.set_value();
  });
  t->OnReconnect([&] { reconnected.set_value(); });
  ASSERT_TRUE(t->Connect().ok());
  ASSERT_TRUE(t->SendFrame(hello()).ok());
  ASSERT_TRUE(t->SendFrame(auth("tok-a")).ok());
  ASSERT_EQ(routed.get_future().wait_for(seconds(20)), std::future_status::ready);
  ASSERT_TRUE(waitService([](const Records& r) { return !r.empty() && r[0].pings >= 12; }));
  auto first = service->core().snapshot()[0];
  for (const auto& p : first.pingPayloads) EXPECT_EQ(p, "ping");
  EXPECT_FALSE(first.closed);
  EXPECT_EQ(t->ConnID(), 1u);

  // The service stops reading once the next message has arrived: pings go
  // unanswered, frames from the service still arrive, and the read deadline
  // ends the connection.
  service->ws().pauseReading(first.id, true);
  ASSERT_TRUE(t->SendFrame(makeFrame(frame::FrameData, 4, "last read", 1)).ok());
  service->ws().sendRaw(first.id, testing::encodeFrame(frame::FrameHeartbeat, 1, 0, ""), false);
  ASSERT_EQ(reconnected.get_future().wait_for(seconds(20)), std::future_status::ready);
  EXPECT_EQ(t->ConnID(), 2u);
  EXPECT_TRUE(t->Close().ok());
}

// Writes that stall once the service stops reading end the connection when
// the write deadline passes, even after many batches went out back to back
// (each under a deadline of its own); the frame that failed goes back to its
// sender and the transport connects again.
TEST_F(WsTransportTest, StalledWriteEndsTheConnectionAtTheWriteDeadline) {
  config::Registry reg;
  reg.set("sdk.transport.ws.close_write_deadline", "300ms");
  config::ScopedRegistry scoped(std::move(reg));

  auto t = make();
  std::promise<void> routed, reconnected;
  t->OnFrame([&](frame::FramePtr f) {
    if (f->Type == frame::FrameRoute) routed.set_value();
  });
  t->OnReconnect([&] { reconnected.set_value(); });
  ASSERT_TRUE(t->Connect().ok());
  ASSERT_TRUE(t->SendFrame(hello()).ok());
  ASSERT_TRUE(t->SendFrame(auth("tok-a")).ok());
  ASSERT_EQ(routed.get_future().wait_for(seconds(20)), std::future_status::ready);
  service->ws().pauseReading(1, true);
  // Small frames first, so that the batches that stall start while the
  // deadline of the first batches still runs; then more than the socket
  // buffers of both ends hold.
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(t->SendFrame(makeFrame(frame::FrameData, 4, "before", 1)).ok());
  }
  const std::string big(256 * 1024, 'x');
  for (int i = 0; i < 128; ++i) {
    ASSERT_TRUE(t->SendFrame(makeFrame(frame::FrameData, 4, big, 1)).ok());
  }
  ASSERT_TRUE(waitFailed(1));
  ASSERT_EQ(reconnected.get_future().wait_for(seconds(20)), std::future_status::ready);
  EXPECT_EQ(t->ConnID(), 2u);
  EXPECT_TRUE(t->Close().ok());
}

// A service-side close leads to attempts after 1, 2 and 4 s; a kick starts the
// next attempt at once with the delay back at 1 s; a success runs the
// reconnect handler.
TEST_F(WsTransportTest, ReconnectBackoffAndKick) {
  ManualClock clock;
  auto t = make(clock);
  std::promise<void> reconnected;
  t->OnReconnect([&] { reconnected.set_value(); });
  ASSERT_TRUE(t->Connect().ok());
  ASSERT_TRUE(waitService([](const Records& r) { return r.size() == 1; }));

  service->ws().stopAccepting();
  service->ws().closeConnection(1, 1000);
  for (auto delay : {seconds(1), seconds(2), seconds(4)}) {
    SCOPED_TRACE(delay.count());
    ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + delay));
    clock.advance(delay);
  }
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(8)));
  clock.advance(seconds(1));  // a second passes: kicks are accepted again
  t->Kick();                  // attempt now; it fails, so the next delay is 2 s
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(2)));

  service->ws().resumeAccepting();
  clock.advance(seconds(2));
  ASSERT_EQ(reconnected.get_future().wait_for(seconds(20)), std::future_status::ready);
  EXPECT_EQ(t->ConnID(), 2u);
  EXPECT_TRUE(t->IsConnected());
  EXPECT_TRUE(t->Close().ok());
}

// The service going away ends the connection: the loss is reported at once,
// before the transport's clock (its ping and its redial waits) has moved,
// and once however many redials fail after it.
TEST_F(WsTransportTest, AServiceThatGoesAwayIsReportedLostOnceBeforeTheRedials) {
  ManualClock clock;
  auto t = make(clock);
  testutil::LossReports lost;
  lost.watch(*t);
  ASSERT_TRUE(t->Connect().ok());
  ASSERT_TRUE(waitService([](const Records& r) { return r.size() == 1; }));
  EXPECT_EQ(lost.count(), 0);

  service.reset();
  ASSERT_NO_FATAL_FAILURE(testutil::expectLostOnceWhileRedialsFail(lost, *t, clock));
}

// A message that is not a frame is logged without its bytes and skipped; the
// next one (sent as a text message) is delivered.
TEST_F(WsTransportTest, BadMessageIsSkippedAndTextMessagesDecode) {
  auto log = std::make_shared<CapturingLogger>();
  logger::SetGlobal(log);
  auto t = make();
  std::promise<std::string> got;
  t->OnFrame([&](frame::FramePtr f) { got.set_value(std::string(f->Payload.text())); });
  ASSERT_TRUE(t->Connect().ok());
  ASSERT_TRUE(waitService([](const Records& r) { return r.size() == 1; }));
  service->ws().sendRaw(1, {0x00, 0x03, 0x00, 0x00, 0x00}, false);
  service->ws().sendRaw(1, testing::encodeFrame(frame::FrameData, 4, 1, "secret-token"), true);
  auto future = got.get_future();
  ASSERT_EQ(future.wait_for(seconds(20)), std::future_status::ready);
  EXPECT_EQ(future.get(), "secret-token");
  EXPECT_TRUE(t->Close().ok());
  logger::SetGlobal(nullptr);

  bool logged = false;
  for (const auto& line : log->snapshot()) {
    if (line.rfind("frame decode failed", 0) == 0) {
      logged = true;
      EXPECT_NE(line.find("len=5"), std::string::npos) << line;
    }
    EXPECT_EQ(line.find("secret-token"), std::string::npos) << line;
  }
  EXPECT_TRUE(logged);
}

TEST_F(WsTransportTest, CloseSendsNormalClosureAndEndsTasks) {
  auto t = make();
  ASSERT_TRUE(t->Connect().ok());
  EXPECT_FALSE(t->Connect().ok());  // no second writer
  ASSERT_TRUE(waitService([](const Records& r) { return r.size() == 1; }));
  EXPECT_TRUE(t->Close().ok());
  ASSERT_TRUE(waitService([](const Records& r) { return r[0].closed; }));
  EXPECT_EQ(service->core().snapshot()[0].closeCode, std::optional<uint16_t>(1000));
  EXPECT_FALSE(t->IsConnected());
  EXPECT_TRUE(errors::is(t->SendFrame(hello()), ErrWsNotConnected));
}

// Without the insecure switch the self-signed certificate is refused, and the
// error says so in a form the connect-error classifiers recognise.
TEST_F(WsTransportTest, UntrustedCertificateIsRefused) {
  Options o;
  o.Addr = service->wsAddr();
  o.Timeout = seconds(5);
  WsTransport t(o, concurrency::Clock::system());
  Status s = t.Connect();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message().rfind("dial failed: ", 0), 0u) << s.message();
  const auto* cert = errors::as<CertificateError>(s);
  ASSERT_NE(cert, nullptr) << s.message();
  EXPECT_EQ(cert->kind, CertificateError::Kind::UnknownAuthority);
}

TEST_F(WsTransportTest, RefusedPortIsADialError) {
  std::string addr = service->wsAddr();
  service.reset();
  Options o;
  o.Addr = addr;
  o.Insecure = true;
  WsTransport t(o, concurrency::Clock::system());
  Status s = t.Connect();
  ASSERT_FALSE(s.ok());
  const auto* op = errors::as<NetOpError>(s);
  ASSERT_NE(op, nullptr) << s.message();
  EXPECT_EQ(op->op, "dial");
  EXPECT_NE(s.message().find("refused"), std::string::npos) << s.message();
}

}  // namespace
}  // namespace kandro::transport
