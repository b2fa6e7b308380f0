// The forwarded-text codec and the origin a stored row gives and takes.
#include "app/store/forwarded_message_payload.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/store/forwarded_origin.h"

namespace kandro::store {
namespace {

using nlohmann::json;

struct UnwrapCase {
  const char* name;
  std::string text;
  std::optional<ForwardedMeta> origin;  // none: the text stays as it came
  std::string shown;
};

TEST(ForwardedMessagePayload, UnwrapsOnlyWholeValidPayloads) {
  const std::string ids = R"("original_message_id":"m1","original_sender_id":"bob")";
  const std::array<UnwrapCase, 11> cases{{
      {"all five origin members",
       R"({"forward":{)" + ids +
           R"(,"original_sender_name":"Bob","batch_id":"B1","original_ts":1700000000123},"text":"hi"})",
       ForwardedMeta{"m1", "bob", "Bob", "B1", 1700000000123}, "hi"},
      {"only the required members", R"({"text":"hi","forward":{)" + ids + "}}",
       ForwardedMeta{"m1", "bob", {}, {}, {}}, "hi"},
      {"nulls are absent",
       R"({"forward":{)" + ids + R"(,"batch_id":null,"original_ts":null},"text":""})",
       ForwardedMeta{"m1", "bob", {}, {}, {}}, ""},
      {"plain text with the word forward", "please forward this", {}, "please forward this"},
      {"a leading space", R"( {"forward":{)" + ids + R"(},"text":"hi"})", {}, ""},
      {"no sender id", R"({"forward":{"original_message_id":"m1"},"text":"hi"})", {}, ""},
      {"a string time", R"({"forward":{)" + ids + R"(,"original_ts":"5"},"text":"hi"})", {}, ""},
      {"a fractional time",
       R"({"forward":{)" + ids + R"(,"original_ts":5.5},"text":"hi"})",
       {},
       ""},
      {"a time beyond 64 bits",
       R"({"forward":{)" + ids + R"(,"original_ts":9223372036854775808},"text":"hi"})",
       {},
       ""},
      {"a number as batch id", R"({"forward":{)" + ids + R"(,"batch_id":7},"text":"hi"})", {}, ""},
      {"no text", R"({"forward":{)" + ids + "}}", {}, ""},
  }};
  for (const UnwrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = ForwardedMessagePayload::unwrap(c.text);
    EXPECT_EQ(got.forward, c.origin);
    EXPECT_EQ(got.text, c.origin ? c.shown : c.text);
  }
}

TEST(ForwardedMessagePayload, WritesAbsentMembersOutAndFallsBackToTheText) {
  const ForwardedMessagePayload bare{{"m1", "bob", {}, {}, {}}, "hi"};
  EXPECT_EQ(json::parse(bare.jsonString()),
            json::parse(R"({"forward":{"original_message_id":"m1","original_sender_id":"bob"},
                "text":"hi"})"));
  const ForwardedMessagePayload full{{"m1", "bob", "Bob", "B", -42}, "hi"};
  EXPECT_EQ(ForwardedMessagePayload::unwrap(full.jsonString()).forward, full.forward);
  EXPECT_EQ((ForwardedMessagePayload{{"m1", "bob", {}, {}, {}}, "bad \xFF"}.jsonString()),
            "bad \xFF");
}

std::shared_ptr<KandroChatMessage> rowAt(double seconds) {
  auto row = KandroChatMessage::make(Uuid::random(), Uuid::random(),
                                     KandroChatMessage::MessageKind::text, "alice", false,
                                     KandroChatMessage::FileState::idle, dateFromSeconds(seconds));
  row->setBody("text");
  return row;
}

TEST(ForwardedOrigin, AForwardOfAForwardKeepsTheFirstOrigin) {
  auto plain = rowAt(1700000000.123);
  plain->setMessageId("w1");
  EXPECT_EQ(forwardOrigin(*plain, "Alice", "B1"),
            (ForwardedMeta{"w1", "alice", "Alice", "B1", 1700000000123}));

  // Received through a payload; forwarded on in a new batch.
  auto received = rowAt(1800000000.0);
  received->setMessageId("w2");
  setForwardedOrigin(*received, {"m0", "carol", "Carol", "B0", 1600000000123});
  EXPECT_EQ(secondsSince1970(*received->forwardedOriginalTimestamp()), 1600000000.123);
  EXPECT_EQ(forwardOrigin(*received, "Bob", "B2"),
            (ForwardedMeta{"m0", "carol", "Carol", "B2", 1600000000123}));
  EXPECT_EQ(storedForwardedOrigin(*received),
            (ForwardedMeta{"m0", "carol", "Carol", "B0", 1600000000123}));

  // Without a wire id the record id stands in, in upper case.
  auto local = rowAt(1.0);
  const std::string id = forwardOrigin(*local, std::nullopt, "B").originalMessageId;
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos);
  EXPECT_EQ(storedForwardedOrigin(*local), std::nullopt);
}

TEST(ForwardedOrigin, MillisecondsSurviveTheStoredSeconds) {
  for (std::int64_t ms : {1700000000123LL, 1700000000999LL, 1LL, 0LL, -1500LL, 253402300799999LL}) {
    SCOPED_TRACE(ms);
    EXPECT_EQ(millisSince1970(dateFromMillis(ms)), ms);
  }
  EXPECT_EQ(millisSince1970(dateFromSeconds(1.0129)), 1012);
  EXPECT_EQ(millisSince1970(dateFromSeconds(1e300)), std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace kandro::store
