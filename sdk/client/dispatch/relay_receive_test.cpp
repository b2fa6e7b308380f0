// Receiving relayed packets and swarm events: envelopes unwrapped into one
// event per packet, batches split in order, bad payloads warned about, and the
// agent a swarm payload names.
#include <gtest/gtest.h>

#include <array>

#include "pkg/frame/frame_types.h"
#include "sdk/client/dispatch/dispatch_fixture_for_test.h"

namespace kandro::client {
namespace {

using testsupport::DispatchRig;
using testsupport::EventList;

const std::string kHeader =
    R"({"protocol_id":"mavlink","swarm_id":"s1","agent_id":"a7","mode":"broadcast","ts":5})";

std::string hex(const std::vector<uint8_t>& b) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t c : b) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out.empty() ? "-" : out;
}

TEST(RelayReceive, EnvelopesBecomeOneEventPerPacket) {
  struct Case {
    const char* name;
    frame::FrameType type;
    uint8_t ext;
    std::string payload;
    std::vector<std::string> want;
    const char* warning;
    std::string warningField;
  };
  const std::string sep = "\x1e";
  std::string cutBatch = kHeader + sep + "\x03\xfe\x01\x02" + "\xc8\x01" + std::string(50, 'x');
  const std::array cases = {
      Case{"one packet",
           frame::FrameExternalProtocol,
           1,
           kHeader + sep + "\xfd\x1e\x01",
           {"mavlink s1 a7 1 fd1e01"},
           nullptr,
           ""},
      Case{"no packet bytes",
           frame::FrameExternalProtocol,
           0,
           kHeader + sep,
           {"mavlink s1 a7 0 -"},
           nullptr,
           ""},
      Case{"batch, in order",
           frame::FrameExternalProtocolBatch,
           0,
           kHeader + sep + "\x02\xfe\x01" + std::string(1, '\0') + "\x01\xfe",
           {"mavlink s1 a7 0 fe01", "mavlink s1 a7 0 -", "mavlink s1 a7 0 fe"},
           nullptr,
           ""},
      Case{"batch with a cut record",
           frame::FrameExternalProtocolBatch,
           1,
           cutBatch,
           {"mavlink s1 a7 1 fe0102"},
           nullptr,
           ""},
      Case{"no separator",
           frame::FrameExternalProtocol,
           0,
           kHeader,
           {},
           "external protocol frame: missing RS separator",
           "59"},
      Case{"header not json",
           frame::FrameExternalProtocolBatch,
           0,
           "nope" + sep + "\x01\xfe",
           {},
           "external protocol frame: bad envelope header",
           ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventList ev;
    DispatchRig rig;
    rig.client->relay().AddOnExternalProtocolEvent([&](const ExternalProtocolEvent& e) {
      ev.add(e.ProtocolID + " " + e.SwarmID + " " + e.AgentID + " " + std::to_string(e.Ext) + " " +
             hex(e.Raw));
    });
    rig.deliver(c.type, c.payload, 0, c.ext);
    rig.finish();
    EXPECT_EQ(ev.all(), c.want);
    if (c.warning != nullptr) {
      auto lines = rig.log->find(c.warning);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].level, logger::Level::Warn);
      if (!c.warningField.empty()) {
        EXPECT_EQ(lines[0].field("type"), c.warningField);
      }
    }
  }
}

TEST(RelayReceive, SwarmEventsNameTheirAgent) {
  struct Case {
    const char* name;
    std::string payload;
    std::string agent;
    bool warned;
  };
  const std::array cases = {
      Case{"observer only", R"({"observer_id":"o1"})", "o1", false},
      Case{"agent wins", R"({"agent_id":"a1","observer_id":"o1"})", "a1", false},
      Case{"empty agent", R"({"agent_id":"","observer_id":"o1"})", "o1", false},
      Case{"neither", R"({"kind":"x"})", "", false},
      Case{"not json", "garbage", "", true},
      Case{"agent not text", R"({"agent_id":5})", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventList ev;
    DispatchRig rig;
    rig.client->relay().AddOnSwarmEvent([&](const SwarmEvent& e) {
      ev.add(std::to_string(e.Type) + "|" + e.AgentID + "|" +
             std::string(e.Raw.begin(), e.Raw.end()));
    });
    rig.deliver(50, c.payload);
    rig.finish();
    EXPECT_EQ(ev.all(), std::vector<std::string>{"50|" + c.agent + "|" + c.payload});
    EXPECT_EQ(rig.log->find("agroExtractAgentID: decode failed").size(), c.warned ? 1u : 0u);
  }
}

}  // namespace
}  // namespace kandro::client
