// Relay sends: frame layouts of single packets and batches, when a batch goes
// out (at once, after 20 ms, over 4 KiB, before a large packet, on the flush
// timer, at close), and the refusals.
#include "sdk/client/relay/relay_batcher.h"

#include <gtest/gtest.h>

#include <array>

#include "pkg/frame/frame_types.h"
#include "pkg/mavlink/batch_records.h"
#include "sdk/client/dispatch/dispatch_fixture_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using testsupport::CaptureLogger;
using testsupport::DispatchRig;

// A version 1 packet with message id `msg` and `extra` payload bytes.
Bytes v1(uint8_t msg, size_t extra = 3) {
  Bytes p{0xFE, static_cast<uint8_t>(extra), 0x01, 0x01, 0x01, msg};
  p.resize(p.size() + extra + 2, 0x5A);
  return p;
}
// A version 2 packet with message id `msg`.
Bytes v2(uint32_t msg, size_t extra = 3) {
  Bytes p{0xFD,
          static_cast<uint8_t>(extra),
          0,
          0,
          0x07,
          0x01,
          0x01,
          static_cast<uint8_t>(msg),
          static_cast<uint8_t>(msg >> 8),
          static_cast<uint8_t>(msg >> 16)};
  p.resize(p.size() + extra + 2, 0xA5);
  return p;
}

ExternalProtocolOptions streamOptions() {
  ExternalProtocolOptions o;
  o.ProtocolID = "mavlink";
  o.SwarmID = "s1";
  o.AgentID = "a1";
  o.PriorityTable = {{0, 1}, {30, 8}, {33, 16}, {24, 4}};
  o.DefaultPriority = 16;
  o.StreamID = 9;
  return o;
}

struct Sent {
  frame::FrameType type;
  uint8_t flags, ext;
  uint32_t stream;
  std::string header;
  std::vector<Bytes> packets;  // one for type 59, the records for type 60
};

Sent unpack(const frame::Frame& f) {
  auto env = mavlink::parseEnvelope(f.Payload.bytes());
  EXPECT_TRUE(env.ok());
  Sent s{f.Type, f.Flags, f.Ext, f.StreamID, {}, {}};
  if (!env.ok()) return s;
  auto p = f.Payload.text();
  s.header = std::string(p.substr(0, p.find('\x1e')));
  if (f.Type == frame::FrameExternalProtocolBatch) {
    for (auto r : mavlink::splitBatchRaw(env->body)) s.packets.emplace_back(r.begin(), r.end());
  } else {
    s.packets.emplace_back(env->body.begin(), env->body.end());
  }
  return s;
}

// A batcher on a manual clock whose sends and timers the test sees.
struct BatcherRig {
  explicit BatcherRig(ExternalProtocolOptions opts = streamOptions()) {
    BatcherEnv env;
    env.send = [this](frame::FramePtr f) {
      if (refuse) return Status(ErrSendChannelFull);
      sent.push_back(unpack(*f));
      return okStatus();
    };
    env.clock = &clock;
    env.schedule = [this](concurrency::Duration d, std::function<void()> fn) {
      timers.push_back({d, std::move(fn)});
    };
    env.log = log;
    b = std::make_shared<Batcher>(std::move(env), std::move(opts));
  }
  concurrency::ManualClock clock;
  std::shared_ptr<CaptureLogger> log = std::make_shared<CaptureLogger>();
  std::vector<Sent> sent;
  std::vector<std::pair<concurrency::Duration, std::function<void()>>> timers;
  bool refuse = false;
  std::shared_ptr<Batcher> b;
};

TEST(Batcher, FirstPacketAtOnceThenOneBatchPer20ms) {
  BatcherRig rig;
  rig.b->Add(v1(30));
  ASSERT_EQ(rig.sent.size(), 1u);
  EXPECT_EQ(rig.sent[0].type, frame::FrameExternalProtocolBatch);
  EXPECT_EQ(rig.sent[0].packets, std::vector<Bytes>{v1(30)});

  rig.clock.advance(5ms);
  rig.b->Add(v1(33));
  EXPECT_EQ(rig.sent.size(), 1u);  // waits
  ASSERT_EQ(rig.timers.size(), 1u);
  EXPECT_EQ(rig.timers[0].first, 15ms);  // what is left of the 20 ms

  rig.clock.advance(10ms);
  rig.b->Add(v2(33));  // 15 ms after the flush: still waits, no second timer
  EXPECT_EQ(rig.sent.size(), 1u);
  EXPECT_EQ(rig.timers.size(), 1u);

  rig.clock.advance(5ms);
  rig.timers[0].second();  // no further packet came: the timer sends the batch
  ASSERT_EQ(rig.sent.size(), 2u);
  EXPECT_EQ(rig.sent[1].packets, (std::vector<Bytes>{v1(33), v2(33)}));

  rig.clock.advance(20ms);
  rig.b->Add(v1(30));  // 20 ms after the last batch: goes at once
  EXPECT_EQ(rig.sent.size(), 3u);
}

TEST(Batcher, TimerFindingAFreshBatchWaitsForTheRest) {
  BatcherRig rig;
  rig.b->Add(v1(30));
  rig.clock.advance(5ms);
  rig.b->Add(v1(30));
  rig.clock.advance(15ms);
  rig.b->Add(v1(30));  // 20 ms: this Add sends both
  ASSERT_EQ(rig.sent.size(), 2u);
  rig.clock.advance(1ms);
  rig.b->Add(v1(30));  // no timer of its own: the first one is still armed
  ASSERT_EQ(rig.timers.size(), 1u);
  rig.timers[0].second();  // fires 1 ms after the last batch: re-arms
  EXPECT_EQ(rig.sent.size(), 2u);
  ASSERT_EQ(rig.timers.size(), 2u);
  EXPECT_EQ(rig.timers[1].first, 19ms);
  rig.clock.advance(19ms);
  rig.timers[1].second();
  EXPECT_EQ(rig.sent.size(), 3u);
}

TEST(Batcher, FlagsAreTheSmallestPriorityExtMarksVersion2) {
  struct Case {
    const char* name;
    std::vector<Bytes> packets;
    uint8_t flags, ext;
  };
  const std::array cases = {
      Case{"v1 at 8 with v2 at 16", {v1(30), v2(33)}, 8, 1},
      Case{"only v1 at 16", {v1(33), v1(99)}, 16, 0},  // 99 takes the default
      Case{"v2 at 16", {v2(33)}, 16, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BatcherRig rig;
    rig.b->Add(v1(33));  // the first goes alone
    for (const auto& p : c.packets) rig.b->Add(p);
    rig.b->flushAll();
    ASSERT_EQ(rig.sent.size(), 2u);
    EXPECT_EQ(rig.sent[1].flags, c.flags);
    EXPECT_EQ(rig.sent[1].ext, c.ext);
    EXPECT_EQ(rig.sent[1].stream, 9u);
    EXPECT_EQ(rig.sent[1].packets, c.packets);
    EXPECT_EQ(rig.sent[1].header,
              R"({"protocol_id":"mavlink","swarm_id":"s1","agent_id":"a1","ts":)" +
                  std::to_string(rig.clock.unixNanos() / 1'000'000) + "}");
  }
}

TEST(Batcher, LargePacketsSmallPacketsAndFullBatches) {
  {
    SCOPED_TRACE("201 bytes after 3 pending");
    BatcherRig rig;
    rig.b->Add(v1(30));
    for (int i = 0; i < 3; ++i) rig.b->Add(v1(33));
    const Bytes large = v2(33, 201 - 12);
    ASSERT_EQ(large.size(), 201u);
    rig.b->Add(large);
    ASSERT_EQ(rig.sent.size(), 3u);
    EXPECT_EQ(rig.sent[1].type, frame::FrameExternalProtocolBatch);
    EXPECT_EQ(rig.sent[1].packets.size(), 3u);
    EXPECT_EQ(rig.sent[2].type, frame::FrameExternalProtocol);
    EXPECT_EQ(rig.sent[2].packets, std::vector<Bytes>{large});
    EXPECT_EQ(rig.sent[2].flags, 16);
    EXPECT_EQ(rig.sent[2].ext, 1);
    EXPECT_EQ(rig.log->find("batch: packet too large for batching").at(0).field("len"), "201");
  }
  {
    SCOPED_TRACE("too short to be mavlink");
    BatcherRig rig;
    rig.b->Add(Bytes{0xFE, 0, 1, 1, 1, 30});
    rig.b->Add(Bytes{0xFD, 0, 0, 0, 0, 1, 1, 30, 0});
    rig.b->Add(Bytes{0x55, 0, 0, 0, 0, 1, 1, 30, 0, 0});
    EXPECT_TRUE(rig.sent.empty());
    auto warned = rig.log->find("batch: not a valid mavlink packet");
    ASSERT_EQ(warned.size(), 3u);
    EXPECT_EQ(warned[0].field("raw_len"), "6");
  }
  {
    SCOPED_TRACE("over 4 KiB pending");
    BatcherRig rig;
    rig.b->Add(v1(30));
    const Bytes p = v1(33, 200 - 8);  // 200 bytes, 202 with its prefix
    size_t n = 0;
    while (rig.sent.size() == 1) {
      rig.b->Add(p);
      ++n;
    }
    EXPECT_EQ(n, 21u);  // 20 records are 4040 bytes, 21 pass 4096
    EXPECT_EQ(rig.sent[1].packets.size(), 21u);
  }
}

TEST(Batcher, ARefusedBatchIsDropped) {
  BatcherRig rig;
  rig.refuse = true;
  rig.b->Add(v1(30));
  EXPECT_EQ(rig.log->find("batch send failed").size(), 1u);
  rig.refuse = false;
  rig.b->flushAll();  // nothing left to send
  EXPECT_TRUE(rig.sent.empty());
}

// Sends through a client: what its send loop writes to the transport.
std::vector<Sent> written(DispatchRig& rig, size_t n) {
  EXPECT_TRUE(rig.rec->waitWritten(n));
  std::vector<Sent> out;
  for (const auto& w : rig.rec->snapshot()) {
    if (w.type != frame::FrameExternalProtocol && w.type != frame::FrameExternalProtocolBatch) {
      continue;
    }
    frame::Frame f;
    f.Type = w.type;
    f.Flags = w.flags;
    f.StreamID = w.stream;
    f.Payload = frame::PayloadBytes::copyOf(w.payload);
    out.push_back(unpack(f));
  }
  return out;
}

TEST(RelaySend, SinglePacketsAndRefusals) {
  struct Case {
    const char* name;
    bool batch;
    Bytes packet;
    std::string mode, target;
    std::string err;     // empty: sent
    std::string header;  // without the time
  };
  const std::array cases = {
      Case{
          "unicast", false, v2(24), "unicast", "a2", "",
          R"({"protocol_id":"mavlink","swarm_id":"s1","agent_id":"a1","mode":"unicast","target_agent_id":"a2")"},
      Case{"unicast without target", false, v2(24), "unicast", "",
           "unicast mode requires targetAgentID", ""},
      Case{"not mavlink", false, Bytes{0x01, 0x02, 0x03}, "broadcast", "",
           "not a valid mavlink v1/v2 header", ""},
      Case{
          "batch call, unicast", true, v1(33), "unicast", "a2", "",
          R"({"protocol_id":"mavlink","swarm_id":"s1","agent_id":"a1","mode":"unicast","target_agent_id":"a2")"},
      Case{"batch call, unicast without target", true, v1(33), "unicast", "",
           "unicast mode requires targetAgentID", ""},
      Case{
          "batch call, broadcast with a target", true, v1(33), "broadcast", "a3", "",
          R"({"protocol_id":"mavlink","swarm_id":"s1","agent_id":"a1","mode":"broadcast","target_agent_id":"a3")"},
      Case{"batch call, not mavlink", true, Bytes{0x01}, "broadcast", "",
           "not a valid mavlink v1/v2 header", ""},
      Case{"batch call, high priority broadcast", true, v1(0), "broadcast", "", "",
           R"({"protocol_id":"mavlink","swarm_id":"s1","agent_id":"a1")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DispatchRig rig;
    const auto opts = streamOptions();
    Status s = c.batch ? rig.client->relay().SendMavlinkBatch(opts, c.packet, c.mode, c.target)
                       : rig.client->relay().SendMavlink(opts, c.packet, c.mode, c.target);
    if (!c.err.empty()) {
      ASSERT_FALSE(s.ok());
      EXPECT_EQ(s.message(), c.err);
      rig.finish();
      EXPECT_TRUE(written(rig, 0).empty());
      continue;
    }
    ASSERT_TRUE(s.ok()) << s.message();
    auto out = written(rig, 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, frame::FrameExternalProtocol);
    EXPECT_EQ(out[0].packets, std::vector<Bytes>{c.packet});
    EXPECT_EQ(out[0].flags, opts.priorityOf(mavlink::ParseMAVHeader(c.packet)->MessageID));
    EXPECT_EQ(out[0].stream, 9u);
    EXPECT_EQ(out[0].header,
              c.header + ",\"ts\":" + std::to_string(rig.clock.unixNanos() / 1'000'000) + "}");
  }
}

TEST(RelaySend, BatchesAreKeptApartPerStreamAndWrittenAtClose) {
  DispatchRig rig;
  auto a = streamOptions();
  auto b = streamOptions();
  b.SwarmID = "s2";
  b.StreamID = 10;
  ASSERT_TRUE(rig.client->relay().SendMavlinkBatch(a, v1(33), "broadcast", "").ok());
  ASSERT_TRUE(rig.client->relay().SendMavlinkBatch(b, v1(30), "broadcast", "").ok());
  ASSERT_EQ(written(rig, 2).size(), 2u);  // the first of each stream goes at once
  ASSERT_TRUE(rig.client->relay().SendMavlinkBatch(a, v2(33), "broadcast", "").ok());
  ASSERT_TRUE(rig.client->relay().SendMavlinkBatch(b, v1(30, 4), "broadcast", "").ok());
  // A malformed short packet is refused quietly: the call still succeeds.
  ASSERT_TRUE(
      rig.client->relay().SendMavlinkBatch(a, Bytes{0xFE, 0, 1, 1, 1, 33}, "broadcast", "").ok());
  // The clock stands still, so only Close sends what waits.
  rig.finish();
  auto out = written(rig, 4);
  ASSERT_EQ(out.size(), 4u);
  std::map<uint32_t, std::vector<Bytes>> byStream;
  std::map<uint32_t, std::string> swarm;
  for (const auto& s : out) {
    EXPECT_EQ(s.type, frame::FrameExternalProtocolBatch);
    for (const auto& p : s.packets) byStream[s.stream].push_back(p);
    swarm[s.stream] = s.header.substr(0, s.header.find(",\"agent_id\""));
  }
  EXPECT_EQ(byStream[9], (std::vector<Bytes>{v1(33), v2(33)}));
  EXPECT_EQ(byStream[10], (std::vector<Bytes>{v1(30), v1(30, 4)}));
  EXPECT_EQ(swarm[9], R"({"protocol_id":"mavlink","swarm_id":"s1")");
  EXPECT_EQ(swarm[10], R"({"protocol_id":"mavlink","swarm_id":"s2")");
}

TEST(RelaySend, CloseWithoutAConnectionDropsWhatWaits) {
  DispatchRig rig;
  const auto opts = streamOptions();
  ASSERT_TRUE(rig.client->relay().SendMavlinkBatch(opts, v1(33), "broadcast", "").ok());
  ASSERT_EQ(written(rig, 1).size(), 1u);
  ASSERT_TRUE(rig.client->relay().SendMavlinkBatch(opts, v1(30), "broadcast", "").ok());
  {
    std::lock_guard lk(rig.rec->mu);
    rig.rec->connected = false;
  }
  rig.finish();
  EXPECT_EQ(written(rig, 1).size(), 1u);
  EXPECT_EQ(rig.log->find("batch send failed").size(), 1u);
}

}  // namespace
}  // namespace kandro::client
