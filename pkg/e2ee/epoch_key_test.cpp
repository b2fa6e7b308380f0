#include "pkg/e2ee/epoch_key.h"

#include <array>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/packet_test_util.h"

namespace kandro::e2ee {
namespace {

using testing::failsWith;

TEST(LogPos, Before) {
  struct Case {
    const char* name;
    LogPos a, b;
    bool before;
  };
  const std::array<Case, 6> cases{{
      {"earlier stream despite higher seq", {-1, 5}, {0, 0}, true},
      {"lower seq in the same stream", {7, 3}, {7, 4}, true},
      {"higher seq in the same stream", {7, 4}, {7, 3}, false},
      {"same position", {7, 3}, {7, 3}, false},
      {"later stream", {8, 0}, {7, 9}, false},
      {"seq compared unsigned", {7, 1}, {7, UINT64_MAX}, true},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a.Before(c.b), c.before);
  }
}

EpochKey key(int64_t sc, uint64_t seq, uint32_t gen, std::vector<uint8_t> id) {
  return EpochKey{Bytes(std::move(id)), Bytes(std::vector<uint8_t>(32, 1)), {sc, seq}, gen};
}

TEST(EpochKey, Newer) {
  const std::vector<uint8_t> lo{1, 1, 1, 1, 1, 1, 1, 1};
  const std::vector<uint8_t> hi{9, 9, 9, 9, 9, 9, 9, 9};
  struct Case {
    const char* name;
    EpochKey a, b;
    bool newer;
  };
  const std::array<Case, 7> cases{{
      {"smaller key id wins a tie", key(5, 5, 1, lo), key(5, 5, 1, hi), true},
      {"larger key id loses a tie", key(5, 5, 1, hi), key(5, 5, 1, lo), false},
      {"generation beats key id", key(5, 5, 2, hi), key(5, 5, 1, lo), true},
      {"later seq beats generation", key(5, 6, 0, hi), key(5, 5, 9, lo), true},
      {"later sc beats any seq", key(6, 0, 0, hi), key(5, UINT64_MAX, 9, lo), true},
      {"signed sc", key(-1, 9, 0, lo), key(0, 0, 0, hi), false},
      {"proper prefix is smaller", key(5, 5, 1, {1, 1}), key(5, 5, 1, {1, 1, 0}), true},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a.Newer(c.b), c.newer);
  }
  const EpochKey k = key(5, 5, 1, lo);
  EXPECT_FALSE(k.Newer(k));
}

TEST(EpochKey, NewKeysAreRandomAtTheGivenPosition) {
  auto a = NewEpochKey({-3, 12});
  auto b = NewEpochKey({-3, 12});
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->KeyID.size(), 8u);
  EXPECT_EQ(a->Key.size(), 32u);
  EXPECT_EQ(a->Pos.SC, -3);
  EXPECT_EQ(a->Pos.Seq, 12u);
  EXPECT_EQ(a->Gen, 0u);
  EXPECT_NE(a->KeyID, b->KeyID);
  EXPECT_NE(a->Key, b->Key);
}

TEST(EpochKey, JsonLeavesOutGenerationZero) {
  EpochKey k = key(-2, 7, 0, {1, 2, 3, 4, 5, 6, 7, 8});
  const auto j = nlohmann::json(k);
  EXPECT_FALSE(j.contains("gen"));
  EXPECT_EQ(j["pos"]["sc"], -2);
  k.Gen = 3;
  auto back = fromJsonText<EpochKey>(toJsonText(k));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->Gen, 3u);
  EXPECT_EQ(back->Pos.SC, -2);
  EXPECT_EQ(back->Key, k.Key);

  auto noGen = fromJsonText<EpochKey>(R"({"k":"AQIDBAUGBwg","key":"","pos":{"sc":1,"seq":2}})");
  ASSERT_TRUE(noGen.ok());
  EXPECT_EQ(noGen->Gen, 0u);
  EXPECT_TRUE(failsWith(fromJsonText<EpochKey>(R"({"k":"","key":"","pos":{"sc":1,"seq":-2}})"),
                        ErrMalformed));
  EXPECT_TRUE(
      failsWith(fromJsonText<EpochKey>(R"({"k":"","key":"","pos":{"sc":1,"seq":2},"gen":1.5})"),
                ErrMalformed));
}

TEST(EpochRequest, JsonRoundTrip) {
  EpochRequest r{1, "group-1", Bytes({1, 2, 3, 4, 5, 6, 7, 8}), {Bytes({9, 9, 9, 9, 9, 9, 9, 9})}};
  const auto j = nlohmann::json(r);
  EXPECT_EQ(j["want"].size(), 1u);
  auto back = fromJsonText<EpochRequest>(j.dump());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->Group, "group-1");
  EXPECT_EQ(back->Device, r.Device);
  ASSERT_EQ(back->Want.size(), 1u);
  EXPECT_EQ(back->Want[0], r.Want[0]);
}

}  // namespace
}  // namespace kandro::e2ee
