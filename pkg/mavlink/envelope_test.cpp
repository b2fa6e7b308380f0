// The envelope header's JSON form and the split of a received payload.
#include "pkg/mavlink/envelope.h"

#include <gtest/gtest.h>

#include <array>

namespace kandro::mavlink {
namespace {

std::span<const uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(EnvelopeHeader, KeysInOrderEmptyOnesLeftOut) {
  struct Case {
    const char* name;
    ExternalProtocolEnvelopeHeader h;
    const char* json;
  };
  const std::array cases = {
      Case{
          "broadcast",
          {"mavlink", "s1", "a1", "broadcast", "", 1700000000123},
          R"({"protocol_id":"mavlink","swarm_id":"s1","agent_id":"a1","mode":"broadcast","ts":1700000000123})"},
      Case{
          "unicast",
          {"mavlink", "s1", "a1", "unicast", "a2", 5},
          R"({"protocol_id":"mavlink","swarm_id":"s1","agent_id":"a1","mode":"unicast","target_agent_id":"a2","ts":5})"},
      Case{"batch header",
           {"p", "", "", "", "", 0},
           R"({"protocol_id":"p","swarm_id":"","agent_id":""})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto json = frame::encodeJson(c.h);
    ASSERT_TRUE(json.ok());
    EXPECT_EQ(*json, c.json);
    auto back = frame::decodeJson<ExternalProtocolEnvelopeHeader>(*json);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, c.h);
  }
}

TEST(Envelope, BuildAndParse) {
  const std::array<uint8_t, 3> packet{0xFE, 0x1E, 0x00};  // a separator byte inside the packet
  auto payload = buildEnvelope(R"({"protocol_id":"p","swarm_id":"s","agent_id":"a"})", packet);
  auto env = parseEnvelope(payload);
  ASSERT_TRUE(env.ok()) << env.error().message();
  EXPECT_EQ(env->header.ProtocolID, "p");
  EXPECT_EQ(env->header.AgentID, "a");
  EXPECT_EQ(std::vector<uint8_t>(env->body.begin(), env->body.end()),
            std::vector<uint8_t>(packet.begin(), packet.end()));

  auto empty = parseEnvelope(bytesOf("{\"protocol_id\":\"p\"}\x1e"));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->body.empty());
}

TEST(Envelope, RefusedPayloads) {
  struct Case {
    const char* name;
    std::string payload;
    bool missingSeparator;
  };
  const std::array cases = {
      Case{"no separator", R"({"protocol_id":"p"})", true},
      Case{"empty", "", true},
      Case{"header not json", "nope\x1e\x01", false},
      Case{"wrong type", "{\"protocol_id\":7}\x1e\x01", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto env = parseEnvelope(bytesOf(c.payload));
    ASSERT_FALSE(env.ok());
    EXPECT_EQ(errors::is(env.error(), ErrMissingSeparator), c.missingSeparator);
  }
}

}  // namespace
}  // namespace kandro::mavlink
