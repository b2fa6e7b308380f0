#include "sdk/transport/h3/h3_tracer.h"

#include <array>

#include <gtest/gtest.h>

#include "sdk/transport/testsupport/capturing_logger.h"

namespace kandro::transport::h3 {
namespace {

using Kind = TraceEvent::Kind;
using FrameKind = TraceFrame::Kind;

TEST(H3Tracer, RecorderWritesOneLinePerEventThatExplainsAStall) {
  struct Case {
    const char* name;
    TraceEvent event;
    std::vector<std::string> lines;
  };
  TraceEvent both;
  both.kind = Kind::PacketReceived;
  both.frames = {{FrameKind::Other, 0, 0},
                 {FrameKind::StreamDataBlocked, 4, 1000},
                 {FrameKind::DataBlocked, 0, 5000}};
  TraceEvent sent;
  sent.kind = Kind::PacketSent;
  sent.frames = {{FrameKind::DataBlocked, 0, 77}};
  TraceEvent dropped;
  dropped.kind = Kind::PacketDropped;
  dropped.packetType = "1RTT";
  dropped.size = 1200;
  dropped.trigger = "decryption_failure";
  TraceEvent transport;
  transport.kind = Kind::ConnectionClosed;
  transport.transportError = "flow_control_error";
  transport.applicationError = true;
  TraceEvent app;
  app.kind = Kind::ConnectionClosed;
  app.applicationError = true;
  app.trigger = "application";
  TraceEvent idle;
  idle.kind = Kind::ConnectionClosed;
  idle.trigger = "idle_timeout";
  TraceEvent bare;
  bare.kind = Kind::ConnectionClosed;
  const std::string id = "label=h:1 conn=ab";
  const std::array<Case, 8> cases{{
      {"both blocking frames in order",
       both,
       {"quic client: STREAM_DATA_BLOCKED (per-stream flow control) " + id +
            " direction=received stream_id=4 maximum_stream_data=1000",
        "quic client: DATA_BLOCKED (connection-level flow control) " + id +
            " direction=received maximum_data=5000"}},
      {"sent direction",
       sent,
       {"quic client: DATA_BLOCKED (connection-level flow control) " + id +
        " direction=sent maximum_data=77"}},
      {"dropped packet",
       dropped,
       {"quic client: DROPPED packet " + id +
        " packet_type=1RTT size=1200 reason=decryption_failure"}},
      {"transport error wins",
       transport,
       {"quic client: connection closed " + id + " err=flow_control_error"}},
      {"application error",
       app,
       {"quic client: connection closed " + id + " err=application error"}},
      {"trigger", idle, {"quic client: connection closed " + id + " err=idle_timeout"}},
      {"nothing known", bare, {"quic client: connection closed " + id + " err=unknown"}},
      {"other events", TraceEvent{}, {}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::ScopedCapture capture;
    ClientDebugTrace trace("h:1", "ab", true);
    trace.AddProducer()->RecordEvent(c.event);
    EXPECT_EQ(capture.log->lines(), c.lines);
  }
}

TEST(H3Tracer, SupportsOnlyTheQlogQuicSchema) {
  ClientDebugTrace trace("h:1", "ab", true);
  EXPECT_TRUE(trace.SupportsSchemas("urn:ietf:params:qlog:events:quic-12"));
  EXPECT_FALSE(trace.SupportsSchemas("urn:ietf:params:qlog:events:http3-12"));
}

TEST(H3Tracer, LibraryLinesBecomeEvents) {
  auto sdb = eventFromLibraryLine(
      "I00000012 0xabcd frm tx 7 1RTT STREAM_DATA_BLOCKED(0x15) id=0x8 offset=4096", "", 0);
  ASSERT_TRUE(sdb.has_value());
  EXPECT_EQ(sdb->kind, Kind::PacketSent);
  ASSERT_EQ(sdb->frames.size(), 1u);
  EXPECT_EQ(sdb->frames[0].kind, FrameKind::StreamDataBlocked);
  EXPECT_EQ(sdb->frames[0].streamId, 8);
  EXPECT_EQ(sdb->frames[0].limit, 4096u);

  auto db =
      eventFromLibraryLine("I00000012 0xabcd frm rx 9 1RTT DATA_BLOCKED(0x14) offset=99", "", 0);
  ASSERT_TRUE(db.has_value());
  EXPECT_EQ(db->kind, Kind::PacketReceived);
  EXPECT_EQ(db->frames[0].kind, FrameKind::DataBlocked);
  EXPECT_EQ(db->frames[0].limit, 99u);

  auto drop = eventFromLibraryLine("I00000012 0xabcd pkt could not decrypt packet payload",
                                   "handshake", 321);
  ASSERT_TRUE(drop.has_value());
  EXPECT_EQ(drop->kind, Kind::PacketDropped);
  EXPECT_EQ(drop->packetType, "handshake");
  EXPECT_EQ(drop->size, 321u);
  EXPECT_EQ(drop->trigger, "decryption_failure");

  EXPECT_FALSE(eventFromLibraryLine("I00000012 0xabcd frm tx 7 1RTT PING(0x01)", "", 0));
  EXPECT_FALSE(
      eventFromLibraryLine("I00000012 0xabcd pkt buffering 1RTT packet len=10", "1RTT", 10));
  EXPECT_FALSE(eventFromLibraryLine("garbage", "", 0));
}

TEST(H3Tracer, TransportErrorNames) {
  EXPECT_EQ(transportErrorName(0x3), "flow_control_error");
  EXPECT_EQ(transportErrorName(0x10), "no_viable_path");
  EXPECT_EQ(transportErrorName(0x12a), "crypto_error_0x12a");
  EXPECT_EQ(transportErrorName(0x99), "unknown");
}

}  // namespace
}  // namespace kandro::transport::h3
