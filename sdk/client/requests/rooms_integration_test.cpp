// Rooms through the loopback service: create, join from a second client,
// room messages and typing both ways, meta and role changes, kick, delete,
// the room list, refusals, and user search by prefix.
#include <nlohmann/json.hpp>

#include "sdk/client/requests/profile_integration_fixture_for_test.h"

namespace kandro::client {
namespace {

using nlohmann::json;
using testsupport::Heard;
using RoomsIntegration = testsupport::UserFeaturesIntegration;

// One client's room frames as JSON, tagged with their source.
struct RoomEars {
  Heard<json> events;
  void listen(Client& c) {
    auto tag = [this](const char* what) {
      return [this, what](const frame::Frame& f) {
        json j = json::parse(f.Payload.text(), nullptr, false);
        j["_"] = what;
        events.add(j);
      };
    };
    c.hooks().onRoomUpdate.set(tag("update"));
    c.hooks().onRoomList.set(tag("list"));
    c.hooks().onTyping.set(tag("typing"));
    c.hooks().onRoomDeleted.set(tag("deleted"));
    c.hooks().onUserSearchResult.set(tag("search"));
    c.hooks().onOperationError.set([this](frame::FrameType t, const std::string& m) {
      events.add(json{{"_", "error"}, {"type", t}, {"message", m}});
    });
    c.dispatch().AddOnMessage([this](const ParsedMessage& m) {
      events.add(json{{"_", "message"},
                      {"type", m.Header.SenderID.empty() ? 0 : 1},
                      {"from", m.Header.SenderID},
                      {"body", std::string(m.Body.text())}});
    });
  }
  // True once `n` events hold every key of `want` with its value.
  bool heard(const json& want, size_t n = 1) {
    auto matches = [&](const json& j) {
      for (const auto& [k, v] : want.items()) {
        if (!j.contains(k) || j[k] != v) return false;
      }
      return true;
    };
    std::unique_lock lk(events.mu);
    return events.cv.wait_for(lk, std::chrono::seconds(20), [&] {
      return static_cast<size_t>(
                 std::count_if(events.items.begin(), events.items.end(), matches)) >= n;
    });
  }
};

TEST_F(RoomsIntegration, CreateJoinTalkManageAndDelete) {
  auto& a = listener<RoomEars>();
  auto& b = listener<RoomEars>();
  auto alice = connect("tok-a", [&](Client& c) { a.listen(c); });
  auto bob = connect("tok-b", [&](Client& c) { b.listen(c); });

  ASSERT_TRUE(alice->requests().CreateRoom({"crew", "Crew", "the team", "group"}).ok());
  ASSERT_TRUE(a.heard({{"_", "update"}, {"room_id", "crew"}, {"event", "created"}}));
  ASSERT_TRUE(bob->requests().JoinRoom("crew").ok());
  ASSERT_TRUE(a.heard({{"_", "update"}, {"event", "joined"}, {"user_id", "bob"}}));
  ASSERT_TRUE(b.heard({{"_", "update"}, {"event", "joined"}, {"user_id", "bob"}}));

  ASSERT_TRUE(bob->requests().GetRoomList().ok());
  ASSERT_TRUE(b.events.waitFor([](const json& j) {
    return j["_"] == "list" && j["rooms"].size() == 1 && j["rooms"][0]["room_id"] == "crew" &&
           j["rooms"][0]["role"] == "member";
  }));

  ASSERT_TRUE(alice->messages().SendToRoom("crew", "hi all").ok());
  ASSERT_TRUE(b.heard({{"_", "message"}, {"from", "alice"}, {"body", "hi all"}}));
  ASSERT_TRUE(bob->messages().SendToRoom("crew", "hi alice").ok());
  ASSERT_TRUE(a.heard({{"_", "message"}, {"from", "bob"}, {"body", "hi alice"}}));
  ASSERT_TRUE(bob->requests().SendTyping("crew", true).ok());
  ASSERT_TRUE(
      a.heard({{"_", "typing"}, {"room_id", "crew"}, {"user_id", "bob"}, {"typing", true}}));

  // A member may not delete the room; the service's refusal names the request.
  ASSERT_TRUE(bob->requests().DeleteRoom("crew").ok());
  ASSERT_TRUE(
      b.heard({{"_", "error"}, {"type", frame::FrameDeleteRoom}, {"message", "not allowed"}}));

  ASSERT_TRUE(alice->requests().UpdateRoomMeta({"crew", "Crew 2", std::nullopt}).ok());
  ASSERT_TRUE(b.heard({{"_", "update"}, {"event", "meta"}, {"name", "Crew 2"}}));
  ASSERT_TRUE(alice->requests().ChangeRole("crew", "bob", "admin").ok());
  ASSERT_TRUE(b.heard({{"_", "update"}, {"event", "role"}, {"user_id", "bob"}, {"role", "admin"}}));

  ASSERT_TRUE(alice->requests().KickMember("crew", "bob", "quiet please").ok());
  ASSERT_TRUE(b.heard(
      {{"_", "update"}, {"event", "kicked"}, {"user_id", "bob"}, {"reason", "quiet please"}}));
  ASSERT_TRUE(bob->requests().LeaveRoom("crew").ok());  // no longer a member
  ASSERT_TRUE(b.heard({{"_", "error"}, {"type", frame::FrameLeaveRoom}}));

  ASSERT_TRUE(bob->requests().JoinRoom("crew").ok());
  ASSERT_TRUE(a.heard({{"_", "update"}, {"event", "joined"}, {"user_id", "bob"}}, 2));
  ASSERT_TRUE(alice->requests().DeleteRoom("crew").ok());
  ASSERT_TRUE(a.heard({{"_", "deleted"}, {"room_id", "crew"}}));
  ASSERT_TRUE(b.heard({{"_", "deleted"}, {"room_id", "crew"}}));
  ASSERT_TRUE(bob->requests().GetRoomList().ok());
  ASSERT_TRUE(
      b.events.waitFor([](const json& j) { return j["_"] == "list" && j["rooms"].empty(); }));
}

TEST_F(RoomsIntegration, UsersAreFoundByPrefix) {
  auto& a = listener<RoomEars>();
  auto alice = connect("tok-a", [&](Client& c) { a.listen(c); });
  auto bob = connect("tok-b");
  auto carol = connect("tok-c");
  ASSERT_TRUE(alice->requests().SearchUsers("Bo").ok());
  ASSERT_TRUE(a.events.waitFor(
      [](const json& j) { return j["_"] == "search" && j["matches"] == json::array({"bob"}); }));
  ASSERT_TRUE(alice->requests().SearchUsers("zz").ok());
  ASSERT_TRUE(a.events.waitFor([](const json& j) {
    return j["_"] == "search" && j.contains("matches") && j["matches"].empty();
  }));
}

}  // namespace
}  // namespace kandro::client
