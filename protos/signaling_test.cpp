// The generated signalling classes: the wire shape of one frame message and
// the service description the stub and the test service rely on.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include "protos/signaling.grpc.pb.h"
#include "protos/signaling.pb.h"

namespace {

// A heartbeat frame: type 10, flags 0, ext 0, stream id 0, length 0.
const std::string kHeartbeat("\x00\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12);

TEST(SignalingSchemaTest, FrameMessageCarriesOneFrameUnchanged) {
  pb::FrameMessage m;
  m.set_payload(kHeartbeat);
  std::string wire = m.SerializeAsString();

  pb::FrameMessage back;
  ASSERT_TRUE(back.ParseFromString(wire));
  EXPECT_EQ(back.payload(), kHeartbeat);
  EXPECT_EQ(back.payload().size(), 12u);
  EXPECT_TRUE(back.meta().empty());
  // Field 1, length-delimited, 12 bytes, then the frame itself: no prefix of
  // our own.
  EXPECT_EQ(wire, std::string("\x0a\x0c", 2) + kHeartbeat);
}

TEST(SignalingSchemaTest, MetaEntriesTravelBesideThePayload) {
  pb::FrameMessage m;
  m.set_payload(kHeartbeat);
  (*m.mutable_meta())["trace"] = "abc";
  pb::FrameMessage back;
  ASSERT_TRUE(back.ParseFromString(m.SerializeAsString()));
  EXPECT_EQ(back.payload(), kHeartbeat);
  EXPECT_EQ(back.meta().at("trace"), "abc");
}

TEST(SignalingSchemaTest, ServiceDescription) {
  const auto* service = pb::FrameMessage::descriptor()->file()->FindServiceByName("Signaling");
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->full_name(), "pb.Signaling");
  EXPECT_EQ(service->file()->name(), "signaling.proto");

  struct Method {
    const char* name;
    bool clientStreaming;
    bool serverStreaming;
    const char* input;
    const char* output;
  };
  const std::array<Method, 3> methods{{
      {"Signal", true, true, "pb.FrameMessage", "pb.FrameMessage"},
      {"Route", false, false, "pb.RouteRequest", "pb.RouteResponse"},
      {"Health", false, false, "google.protobuf.Empty", "pb.HealthResponse"},
  }};
  for (const auto& want : methods) {
    SCOPED_TRACE(want.name);
    const auto* m = service->FindMethodByName(want.name);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->client_streaming(), want.clientStreaming);
    EXPECT_EQ(m->server_streaming(), want.serverStreaming);
    EXPECT_EQ(m->input_type()->full_name(), want.input);
    EXPECT_EQ(m->output_type()->full_name(), want.output);
  }

  const auto* route = pb::RouteResponse::descriptor();
  EXPECT_EQ(route->FindFieldByName("schema_major")->number(), 4);
  EXPECT_TRUE(route->FindFieldByName("features")->is_repeated());
  EXPECT_EQ(
      pb::HealthResponse::descriptor()->FindFieldByName("timestamp")->message_type()->full_name(),
      "google.protobuf.Timestamp");
}

}  // namespace
