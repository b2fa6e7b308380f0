// The table of frame owners: each type reaches exactly its owner's handler,
// a type nobody owns goes nowhere, and a second claim on a type is refused
// while the client is wired instead of silently taking the frames away from
// the first owner.
#include "sdk/client/core/frame_routes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kandro::client {
namespace {

frame::Frame frameOf(frame::FrameType type) {
  frame::Frame f;
  f.Type = type;
  return f;
}

TEST(FrameRoutes, EachTypeReachesItsOwnerOnly) {
  std::vector<std::string> got;
  FrameRoutes routes;
  routes.own("a", {3, 40},
             [&](const frame::Frame& f) { got.push_back("a" + std::to_string(f.Type)); });
  routes.ownRange("b", 48, 50,
                  [&](const frame::Frame& f) { got.push_back("b" + std::to_string(f.Type)); });
  for (frame::FrameType t : {3, 40, 48, 49, 50}) EXPECT_TRUE(routes.route(frameOf(t))) << t;
  // Below, between and far above the owned types.
  for (frame::FrameType t : {0, 4, 47, 51, 290, 0xFFFF}) {
    EXPECT_FALSE(routes.route(frameOf(t))) << t;
    EXPECT_EQ(routes.ownerOf(t), "") << t;
  }
  EXPECT_EQ(got, (std::vector<std::string>{"a3", "a40", "b48", "b49", "b50"}));
  EXPECT_EQ(routes.ownerOf(40), "a");
  EXPECT_EQ(routes.ownerOf(49), "b");
}

TEST(FrameRoutes, ASecondOwnerOfATypeIsAWiringFault) {
  FrameRoutes routes;
  routes.own("calls", {64}, [](const frame::Frame&) {});
  routes.ownRange("relay", 48, 58, [](const frame::Frame&) {});
  try {
    routes.own("groups", {112, 64}, [](const frame::Frame&) {});
    FAIL() << "a second owner of type 64 was accepted";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "frame type 64 is owned by calls already, not by groups");
  }
  EXPECT_THROW(routes.ownRange("swarm", 58, 59, [](const frame::Frame&) {}), std::logic_error);
  EXPECT_EQ(routes.ownerOf(64), "calls");
  EXPECT_EQ(routes.ownerOf(58), "relay");
}

}  // namespace
}  // namespace kandro::client
