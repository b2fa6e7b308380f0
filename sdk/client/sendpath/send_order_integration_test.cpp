// The order in which queued frames reach the service: a frame of a higher
// priority queued behind a burst of file chunks goes out right after the
// chunks the transport already holds, not behind the burst, over real
// transports to the loopback service.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "internal/concurrency/clock.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/sendpath/send_path.h"
#include "sdk/transport/quic/quic_transport.h"
#include "sdk/transport/testsupport/test_frames.h"
#include "sdk/transport/ws/ws_transport.h"
#include "testing/service/test_service.h"

namespace kandro::client {
namespace {

using concurrency::ManualClock;
using std::chrono::seconds;
using Records = std::vector<kandro::testing::ConnectionRecord>;

constexpr size_t kBurst = 64;
constexpr size_t kChunkBytes = 16384;

frame::FramePtr makeFrame(frame::FrameType type, uint8_t priority, std::string_view payload) {
  frame::FramePtr f = frame::GetFrame();
  f->Type = type;
  f->SetPriority(priority);
  f->StreamID = 7;
  f->Payload = frame::PayloadBytes::copyOf(payload);
  return f;
}

// Chunk `index` of an upload, at the priority the upload gives its chunks.
frame::FramePtr chunk(size_t index) {
  const std::string header = nlohmann::json{{"file_id", "f-1"}, {"index", index}}.dump();
  return makeFrame(frame::FrameFileUploadChunk, 16,
                   header + "\x1e" + std::string(kChunkBytes, 'c'));
}

// How the frame under test is queued.
enum class Via {
  Outbox,     // as a message of the outbox
  SendPath,   // through the client's priority queues
  Transport,  // straight to the transport, as call signals on the main connection are
};

struct Urgent {
  const char* name;
  Via via;
  frame::FrameType type;
  uint8_t priority;
  const char* payload;
};

constexpr Urgent kUrgent[] = {
    {"message", Via::Outbox, frame::FrameData, 4,
     R"({"to":"alice","message_id":"m-1"})"
     "\x1e"
     "hi"},
    {"heartbeat", Via::SendPath, frame::FrameHeartbeat, 1, ""},
    {"call invite sent straight", Via::Transport, frame::FrameCallInvite, 0,
     R"({"call_id":"c-1","room_id":"r-1","kind":"audio"})"},
};

struct Mode {
  std::function<std::unique_ptr<transport::Transport>(const transport::Options&,
                                                      concurrency::Clock&)>
      make;
  // QUIC writes each frame on the sender's turn, waiting there for the
  // session; the WebSocket transport queues frames for a writer of its own.
  bool writesOnSendersTurn;
};

const std::map<std::string, Mode>& modes() {
  static const std::map<std::string, Mode> all{
      {"ws",
       {[](const transport::Options& o, concurrency::Clock& c) {
          return std::make_unique<transport::WsTransport>(o, c);
        },
        false}},
      {"quic",
       {[](const transport::Options& o, concurrency::Clock& c) {
          return std::make_unique<transport::QuicTransport>(o, c);
        },
        true}},
  };
  return all;
}

SendPathEnv quietEnv(concurrency::Clock& clock) {
  return SendPathEnv{std::make_shared<logger::SilentLogger>(),
                     clock,
                     [](const std::string&) {},
                     [](bool) {},
                     nullptr,
                     nullptr};
}

// The send loop on a thread of its own. On the way out the transport closes
// first, so that a loop held in a write or a session wait lets go.
struct RunningLoop {
  RunningLoop(SendPath& path, transport::Transport& t)
      : path(path), t(t), thread([&path] { path.runSendLoop(); }) {}
  ~RunningLoop() {
    (void)t.Close();
    path.stop();
    thread.join();
  }
  SendPath& path;
  transport::Transport& t;
  std::thread thread;
};

class SendOrderTest : public ::testing::TestWithParam<std::string> {};

// The service signs the client in but holds its ROUTE back, so that the
// session gate keeps every frame but HELLO and AUTH in the client. Once the
// send loop has handed the transport all of the burst that it will (it
// sleeps, or waits inside SendFrame for the session), the frame under test
// is queued; then the ROUTE lets them go.
TEST_P(SendOrderTest, UrgentFrameOvertakesABulkBurst) {
  const std::string name = GetParam();
  const Mode& mode = modes().at(name);
  for (const Urgent& u : kUrgent) {
    SCOPED_TRACE(u.name);
    // A transport that writes on the sender's turn has no queue that a frame
    // sent straight to it could overtake the burst in.
    if (u.via == Via::Transport && mode.writesOnSendersTurn) continue;
    kandro::testing::ServiceOptions so;
    so.tokens = {{"tok-a", "alice"}};
    so.sendRoute = false;
    kandro::testing::TestService service(so);

    // The send loop's clock is its own, so that a sleeper on it is the loop.
    ManualClock transportClock, loopClock;
    transport::Options o;
    o.Addr = service.addrFor(name);
    if (o.Addr.empty()) GTEST_SKIP() << "no " << name << " listener in this build";
    o.Token = "tok-a";
    o.Insecure = true;
    o.Timeout = seconds(5);
    std::unique_ptr<transport::Transport> t = mode.make(o, transportClock);
    ASSERT_TRUE(t->Connect().ok());
    ASSERT_TRUE(t->SendFrame(transport::testutil::hello()).ok());
    ASSERT_TRUE(t->SendFrame(transport::testutil::auth("tok-a", "alice")).ok());
    ASSERT_TRUE(service.core().waitUntil(
        [](const Records& r) { return !r.empty() && r[0].user == "alice"; }, seconds(20)));

    SendPath path(quietEnv(loopClock));
    path.attach(*t);
    // Queued before the loop starts, so that the loop sleeps only once it
    // may hand over no more.
    for (size_t i = 0; i < kBurst; ++i) ASSERT_TRUE(path.sendPrioritized(chunk(i)).ok());
    RunningLoop loop(path, *t);
    if (mode.writesOnSendersTurn) {
      ASSERT_TRUE(
          transportClock.waitForSleeperUntil(transportClock.now() + transport::quicSessionWait));
    } else {
      ASSERT_TRUE(loopClock.waitForSleepers(1));
    }
    frame::FramePtr f = makeFrame(u.type, u.priority, u.payload);
    switch (u.via) {
      case Via::Outbox:
        ASSERT_TRUE(path.queueMessage(std::move(f), "m-1").ok());
        break;
      case Via::SendPath:
        ASSERT_TRUE(path.sendPrioritized(std::move(f)).ok());
        break;
      case Via::Transport:
        ASSERT_TRUE(t->SendFrame(*f).ok());
        break;
    }
    ASSERT_EQ(service.core().sendRaw("alice", frame::FrameRoute, R"({"peerId":"alice"})"), 1u);

    const size_t handshake = 2;
    ASSERT_TRUE(service.core().waitUntil(
        [&](const Records& r) { return r[0].frames.size() == handshake + kBurst + 1; },
        seconds(60)));

    // The chunks in their order with nothing lost, and the frame under test
    // behind at most the chunks the transport had taken before it: one being
    // written and one waiting.
    const auto frames = service.core().snapshot()[0].frames;
    std::vector<size_t> urgentAt;
    size_t nextChunk = 0;
    for (size_t i = handshake; i < frames.size(); ++i) {
      if (frames[i].type == u.type) {
        EXPECT_EQ(frames[i].payload, u.payload);
        urgentAt.push_back(i - handshake);
        continue;
      }
      ASSERT_EQ(frames[i].type, frame::FrameFileUploadChunk) << i;
      EXPECT_EQ(nlohmann::json::parse(frames[i].payload).value("index", -1),
                static_cast<int>(nextChunk++));
    }
    EXPECT_EQ(nextChunk, kBurst);
    ASSERT_EQ(urgentAt.size(), 1u);
    EXPECT_LE(urgentAt[0], 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, SendOrderTest, ::testing::Values("ws", "quic"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kandro::client
