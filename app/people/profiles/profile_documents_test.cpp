// The profile documents peers and the service send and the cache keeps,
// each with whether its reader takes it: the answers' envelopes, the views
// inside them and the saved bodies. The readers must keep taking and
// refusing exactly these.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/people/profiles/profile_wire.h"

namespace kandro::profile {
namespace {

using json = nlohmann::json;

std::string withView(const std::string& view) {
  return R"({"op":"result","req_id":"p1","profile":)" + view + "}";
}

TEST(ProfileDocumentsTest, EachReaderTakesAndRefusesWhatItAlwaysDid) {
  const std::string field = R"({"value":"x","public":true})";
  const struct {
    std::string text;
    bool taken;
  } answers[] = {
      {R"({"op":"result"})", true},
      {R"({"op":"result","x":[null]})", true},
      {R"({"op":"result","req_id":null,"profile":null,"gone":null})", true},
      {withView(R"({"username":"a","rev":1})"), true},
      {withView(R"({"username":"a","rev":2.0})"), true},
      {withView(R"({"username":"a","rev":1e2})"), true},
      {withView(R"({"username":"a","rev":18446744073709551615})"), true},
      {withView(R"({"username":"a","rev":-0.0})"), true},
      {withView(R"({"username":"a","rev":1,"updated_at":-5.0,"deleted":false})"), true},
      {withView(R"({"username":"a","rev":1,"fields":{"notes":)" + field + "}}"), true},
      {withView(R"({"username":"a","rev":1,"fields":{}})"), true},
      {withView(R"({"username":"a","rev":1,"phones":[)" + field + "]}"), true},
      {withView(R"({"username":"a","rev":1,"avatar":{"public":false,"rev":3.0}})"), true},
      {withView(R"({"username":"a","rev":1,"media":[{"id":"m","kind":"photo","w":4.0}]})"), true},
      {R"({"op":"result","profiles":[{"username":"a","rev":1}],"gone":["b"]})", true},
      {R"({"op":"media_thumbs","thumbs":[{"id":"1","data":"AQID"}]})", true},
      {R"({"op":"media_thumbs","thumbs":[{"id":"1","data":""}]})", true},
      {R"({"op":"avatar","avatar_rev":7,"avatar_kind":"photo","not_modified":true})", true},
      {R"({"req_id":"p1"})", false},
      {R"({"op":null})", false},
      {R"({"op":5})", false},
      {R"(["op"])", false},
      {"null", false},
      {R"({"op":"result")", false},
      {withView(R"({"username":"a"})"), false},
      {withView(R"({"rev":1})"), false},
      {withView(R"({"username":null,"rev":1})"), false},
      {withView(R"({"username":"a","rev":-1})"), false},
      {withView(R"({"username":"a","rev":1.5})"), false},
      {withView(R"({"username":"a","rev":18446744073709551616.0})"), false},
      {withView(R"({"username":"a","rev":"1"})"), false},
      {withView(R"({"username":"a","rev":1,"updated_at":9223372036854775808})"), false},
      {withView(R"({"username":"a","rev":1,"email":3})"), false},
      {withView(R"({"username":"a","rev":1,"fields":[]})"), false},
      {withView(R"({"username":"a","rev":1,"fields":{"notes":null}})"), false},
      {withView(R"({"username":"a","rev":1,"fields":{"notes":{"value":"x"}}})"), false},
      {withView(R"({"username":"a","rev":1,"phones":[null]})"), false},
      {withView(R"({"username":"a","rev":1,"phones":{}})"), false},
      {withView(R"({"username":"a","rev":1,"avatar":{"visibility":"contacts"}})"), false},
      {withView(R"({"username":"a","rev":1,"avatar":[]})"), false},
      {withView(R"({"username":"a","rev":1,"media":[{"id":"m"}]})"), false},
      {withView(R"({"username":"a","rev":1,"media":[{"id":"m","kind":"photo","h":0.5}]})"), false},
      {withView("[]"), false},
      {R"({"op":"result","profiles":[{"username":"a","rev":1},null]})", false},
      {R"({"op":"result","gone":["b",null]})", false},
      {R"({"op":"result","gone":[1]})", false},
      {R"({"op":"media_thumbs","thumbs":[{"id":"1","data":"AQ"}]})", false},
      {R"({"op":"media_thumbs","thumbs":[{"id":"1","data":"AQID\nAQID"}]})", false},
      {R"({"op":"media_thumbs","thumbs":[{"id":"1"}]})", false},
      {R"({"op":"media_thumbs","thumbs":[{"id":"1","data":null}]})", false},
      {R"({"op":"avatar","avatar_rev":-2})", false},
      {R"({"op":"avatar","not_modified":"yes"})", false},
  };
  for (const auto& a : answers) {
    EXPECT_EQ(decodeResponseText(std::string_view(a.text)).has_value(), a.taken) << a.text;
  }

  // The saved body and the cached view, read from parsed documents.
  const struct {
    const char* text;
    bool data;
    bool view;
  } documents[] = {
      {R"({})", true, false},
      {R"({"fields":null,"phones":null,"avatar":null})", true, false},
      {R"({"username":"a","rev":3})", true, true},
      {R"({"avatar":{"public":true}})", true, false},
      {R"({"avatar":{"public":1}})", false, false},
      {R"({"phones":[{"value":"1","public":false,"visibility":null}]})", true, false},
      {R"({"phones":[{"value":"1","public":false,"visibility":2}]})", false, false},
      {"null", false, false},
      {"[]", false, false},
      {R"("a")", false, false},
  };
  for (const auto& d : documents) {
    const json j = json::parse(d.text);
    EXPECT_EQ(decodeData(j).has_value(), d.data) << d.text;
    EXPECT_EQ(decodeView(j).has_value(), d.view) << d.text;
  }

  // The integer readers of the cache.
  const struct {
    const char* text;
    std::optional<uint64_t> unsignedValue;
    std::optional<int64_t> signedValue;
  } numbers[] = {
      {"3", 3, 3},
      {"3.0", 3, 3},
      {"-3", std::nullopt, -3},
      {"-3.0", std::nullopt, -3},
      {"0.5", std::nullopt, std::nullopt},
      {"18446744073709551615", 18446744073709551615u, std::nullopt},
      {"9223372036854775808.0", 9223372036854775808u, std::nullopt},
      {"-9223372036854775808", std::nullopt, INT64_MIN},
      {"1e300", std::nullopt, std::nullopt},
      {"null", std::nullopt, std::nullopt},
      {R"("3")", std::nullopt, std::nullopt},
      {"true", std::nullopt, std::nullopt},
  };
  for (const auto& n : numbers) {
    const json j = json::parse(n.text);
    EXPECT_EQ(wholeUnsigned(j), n.unsignedValue) << n.text;
    EXPECT_EQ(wholeSigned(j), n.signedValue) << n.text;
  }
}

}  // namespace
}  // namespace kandro::profile
