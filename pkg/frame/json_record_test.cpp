// The shared record machinery, exercised through a few real records: decoding
// rules (unknown keys, nulls, type and range errors) and the PollAnswers forms.
#include "pkg/frame/json_record.h"

#include <array>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "internal/json/json_reader.h"
#include "pkg/frame/records_call.h"
#include "pkg/frame/records_group.h"
#include "pkg/frame/records_message.h"

namespace kandro::frame {
namespace {

struct DecodeErrorCase {
  const char* name;
  std::function<Error()> decode;
  std::string message;
};

template <typename T>
std::function<Error()> decodeAs(std::string json) {
  return [json] { return decodeJson<T>(json).error(); };
}

TEST(JsonRecordTest, DecodeErrorsNameTheRecordAndField) {
  const std::vector<DecodeErrorCase> cases = {
      {"wrong type", decodeAs<TypingIndicator>(R"({"typing":"yes"})"),
       "frame: decode TypingIndicator: typing: want a boolean, got string"},
      {"byte value above 255", decodeAs<DeliveryReceipt>(R"({"status":256})"),
       "frame: decode DeliveryReceipt: status: 256 out of range for an unsigned 8-bit integer"},
      {"negative unsigned", decodeAs<MessageHeader>(R"({"sequence":-1})"),
       "frame: decode MessageHeader: sequence: -1 out of range for an unsigned 64-bit integer"},
      {"fraction for an integer", decodeAs<MessageHeader>(R"({"ts":1.5})"),
       "frame: decode MessageHeader: ts: want a signed 64-bit integer, got number"},
      {"exponent for an integer", decodeAs<MessageHeader>(R"({"ts":1e3})"),
       "frame: decode MessageHeader: ts: want a signed 64-bit integer, got number"},
      {"above int64", decodeAs<MessageHeader>(R"({"ts":9223372036854775808})"),
       "frame: decode MessageHeader: ts: 9223372036854775808 out of range for a signed "
       "64-bit integer"},
      {"above uint32", decodeAs<CallKeyframeRequest>(R"({"stream_id":4294967296})"),
       "frame: decode CallKeyframeRequest: stream_id: 4294967296 out of range for an "
       "unsigned 32-bit integer"},
      {"below int32", decodeAs<GroupCursor>(R"({"bucket":-2147483649})"),
       "frame: decode GroupCursor: bucket: -2147483649 out of range for a signed 32-bit "
       "integer"},
      {"nested path", decodeAs<MessageHeader>(R"({"group":{"vote":{"options":[1,"x"]}}})"),
       "frame: decode MessageHeader: group.vote.options[1]: want a signed 64-bit integer, "
       "got string"},
      {"map entry", decodeAs<GroupOpPayload>(R"({"cursors":{"g-1":{"seq":true}}})"),
       "frame: decode GroupOpPayload: cursors.g-1.seq: want an unsigned 64-bit integer, "
       "got boolean"},
      {"bad base64", decodeAs<GroupOpPayload>(R"({"op":"x","avatar_data":"!!"})"),
       "frame: decode GroupOpPayload: avatar_data: illegal base64 data"},
      {"list where a record belongs", decodeAs<MessageHeader>(R"({"group":[]})"),
       "frame: decode MessageHeader: group: want an object, got array"},
      {"top level not an object", decodeAs<TypingIndicator>("[1]"),
       "frame: decode TypingIndicator: want an object, got array"},
      {"string where a list belongs", decodeAs<MessageHeader>(R"({"entities":"x"})"),
       "frame: decode MessageHeader: entities: want an array, got string"},
      {"byte order mark", decodeAs<TypingIndicator>("\xEF\xBB\xBF{}"),
       "frame: decode TypingIndicator: invalid json: unexpected byte order mark"},
      {"nested past the reader's depth",
       decodeAs<TypingIndicator>("{\"to\":" + std::string(json::kMaxDepth, '[') +
                                 std::string(json::kMaxDepth, ']') + "}"),
       "frame: decode TypingIndicator: invalid json: exceeded max depth"},
      {"larger than any payload",
       decodeAs<TypingIndicator>(std::string(json::kDefaultLimits.maxBytes, ' ') + "{}"),
       "frame: decode TypingIndicator: invalid json: document too large"},
  };
  for (const DecodeErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Error err = c.decode();
    EXPECT_EQ(err.message(), c.message);
    EXPECT_TRUE(errors::is(err, ErrInvalidRecord));
  }
}

TEST(JsonRecordTest, FramesKeepRefusingFractionsAndTakingNullElements) {
  // The frame records read by the service's rules: no whole-number floats
  // for integers, and a null element is the zero value.
  EXPECT_FALSE(decodeJson<MessageHeader>(R"({"ts":2.0})").ok());
  auto op = decodeJson<GroupOpPayload>(R"({"cursors":{"g-1":null}})");
  ASSERT_TRUE(op.ok()) << op.error().message();
  EXPECT_EQ(op->Cursors.count("g-1"), 1u);
}

TEST(JsonRecordTest, MalformedJsonIsRefused) {
  const std::array<std::string, 8> inputs = {
      "",
      "\xEF\xBB\xBF{}",
      "{",
      R"({"typing":tru})",
      "{} x",
      "{\"to\":\"\xff\"}",
      std::string(json::kMaxDepth + 1, '[') + std::string(json::kMaxDepth + 1, ']'),
      "{\"to\":" + std::string(20000, '{'),
  };
  for (const std::string& in : inputs) {
    SCOPED_TRACE(in.substr(0, 20));
    Result<TypingIndicator> r = decodeJson<TypingIndicator>(in);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(errors::is(r.error(), ErrInvalidRecord));
    EXPECT_EQ(r.error().message().rfind("frame: decode TypingIndicator: invalid json: ", 0), 0u)
        << r.error().message();
  }
}

TEST(JsonRecordTest, UnknownKeysAreIgnoredAndNullLeavesTheZeroValue) {
  Result<TypingIndicator> typing = decodeJson<TypingIndicator>(
      R"({"to":"bob","zzz":{"a":[1,2,{"typing":false}]},"typing":true})");
  ASSERT_TRUE(typing.ok());
  EXPECT_EQ(*typing, (TypingIndicator{.To = "bob", .Typing = true}));

  Result<MessageHeader> header = decodeJson<MessageHeader>(
      R"({"message_id":null,"entities":null,"group":null,"sequence":null,"persistent":null})");
  ASSERT_TRUE(header.ok()) << header.error().message();
  EXPECT_EQ(*header, MessageHeader{});

  Result<MessageHeader> topNull = decodeJson<MessageHeader>(" null ");
  ASSERT_TRUE(topNull.ok());
  EXPECT_EQ(*topNull, MessageHeader{});
}

TEST(JsonRecordTest, KeysWithEscapesMatch) {
  Result<TypingIndicator> typing = decodeJson<TypingIndicator>(R"({"\u0074o":"bob"})");
  ASSERT_TRUE(typing.ok());
  EXPECT_EQ(typing->To, "bob");
}

TEST(JsonRecordTest, StringsSurviveARoundTrip) {
  // Escaped forms decode to the characters, and invalid bytes come back as
  // U+FFFD after one encoding.
  TextEntity in{.Type = "a\xff<\xe2\x80\xa8\x01\"", .URL = "é"};
  Result<std::string> json = encodeJson(in);
  ASSERT_TRUE(json.ok());
  EXPECT_EQ(*json, R"({"type":"a\ufffd\u003c\u2028\u0001\"","offset":0,"length":0,"url":"é"})");
  Result<TextEntity> back = decodeJson<TextEntity>(*json);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->Type, "a\xef\xbf\xbd<\xe2\x80\xa8\x01\"");
  EXPECT_EQ(back->URL, "é");
}

TEST(PollAnswersTest, ReadsASingleNumberOrAnArray) {
  struct Case {
    const char* name;
    const char* json;
    PollAnswers want;
  };
  const std::array<Case, 5> cases = {{
      {"single number", "2", {2}},
      {"one-element array", "[2]", {2}},
      {"several", " [1, 3] ", {1, 3}},
      {"empty array", "[]", {}},
      {"negative number", "-1", {-1}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PollAnswers got = {9, 9};
    Status st = got.readJson(c.json);
    ASSERT_TRUE(st.ok()) << st.message();
    EXPECT_EQ(got, c.want);
  }
}

TEST(PollAnswersTest, FailureLeavesTheListUnchanged) {
  const std::array<const char*, 5> bad = {R"("2")", "2.5", R"([1,"x"])", "{}", "[1"};
  for (const char* json : bad) {
    SCOPED_TRACE(json);
    PollAnswers got = {4};
    Status st = got.readJson(json);
    EXPECT_FALSE(st.ok());
    EXPECT_TRUE(errors::is(st, ErrInvalidRecord));
    EXPECT_EQ(got, PollAnswers{4});
  }
  PollAnswers got;
  EXPECT_EQ(got.readJson(R"("2")").message(),
            "frame: decode PollAnswers: want an array, got string");
}

TEST(PollAnswersTest, QuizReadsEitherFormAndWritesAnArray) {
  Result<PollQuiz> fromNumber = decodeJson<PollQuiz>(R"({"correct":2})");
  Result<PollQuiz> fromArray = decodeJson<PollQuiz>(R"({"correct":[2]})");
  ASSERT_TRUE(fromNumber.ok() && fromArray.ok());
  EXPECT_EQ(*fromNumber, *fromArray);
  EXPECT_EQ(fromNumber->Correct, PollAnswers{2});
  EXPECT_EQ(*encodeJson(*fromNumber), R"({"correct":[2]})");
}

}  // namespace
}  // namespace kandro::frame
