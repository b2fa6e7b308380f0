// Which requests for epochs are answered at all: version 1, a group, and 1
// to 16 key ids; anything else is dropped before the key manager is asked.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pkg/e2ee/bytes.h"
#include "sdk/client/groups/groups.h"

namespace kandro::client {
namespace {

std::vector<uint8_t> requestBody(int v, const std::string& group, size_t ids) {
  nlohmann::json want = nlohmann::json::array();
  for (size_t i = 0; i < ids; ++i) {
    want.push_back(e2ee::base64UrlEncode(std::vector<uint8_t>(8, static_cast<uint8_t>(i))));
  }
  const std::string text = nlohmann::json{
      {"v", v},
      {"group", group},
      {"d", e2ee::base64UrlEncode(std::vector<uint8_t>(8, 0xd1))},
      {"want", want}}.dump();
  return {text.begin(), text.end()};
}

TEST(EpochRequests, OnlyVersion1WithAGroupAndOneTo16KeysIsAnswered) {
  const struct {
    const char* name;
    std::vector<uint8_t> body;
    bool accepted;
  } cases[] = {
      {"one key", requestBody(1, "g-1", 1), true},
      {"16 keys", requestBody(1, "g-1", 16), true},
      {"17 keys", requestBody(1, "g-1", 17), false},
      {"no key", requestBody(1, "g-1", 0), false},
      {"version 2", requestBody(2, "g-1", 1), false},
      {"an empty group", requestBody(1, "", 1), false},
      {"not JSON", {'{', 'v'}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto req = acceptedEpochRequest(c.body);
    ASSERT_EQ(req.has_value(), c.accepted);
    if (!req) continue;
    EXPECT_EQ(req->Group, "g-1");
    EXPECT_EQ(req->Device, e2ee::Bytes(std::vector<uint8_t>(8, 0xd1)));
    EXPECT_EQ(req->Want.front(), e2ee::Bytes(std::vector<uint8_t>(8, 0)));
  }
}

}  // namespace
}  // namespace kandro::client
