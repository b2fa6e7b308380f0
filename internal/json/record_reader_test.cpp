// The record reader's rules on small records of its own: the default rules
// the frame records read by, and the stricter ones (required keys, whole
// numbers for integers, no null elements) the app reads its stored and
// callback documents by.
#include "internal/json/record_reader.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kandro::json {
namespace {

struct Item {
  std::string id;
  std::optional<int64_t> ts;
  static constexpr std::string_view kJsonName = "Item";
  static constexpr auto jsonFields() {
    return std::tuple{required("id", &Item::id), omitEmpty("ts", &Item::ts)};
  }
};

struct List {
  std::vector<Item> items;
  std::vector<std::string> tags;
  std::map<std::string, int32_t> counts;
  uint32_t count = 0;
  static constexpr std::string_view kJsonName = "List";
  static constexpr auto jsonFields() {
    return std::tuple{required("items", &List::items), omitEmpty("tags", &List::tags),
                      omitEmpty("counts", &List::counts), omitEmpty("count", &List::count)};
  }
};

// The same record read by the stricter rules.
struct StrictList : List {
  static constexpr jsonfield::ReadRules kJsonRules{.wholeNumbers = true, .nullElements = false};
  static constexpr auto jsonFields() { return std::tuple{embedded<List>()}; }
};

// A type that keeps its JSON form out of its own declaration.
struct Outer {
  std::string name;
  int64_t n = 0;
};
constexpr auto jsonFields(const Outer*) {
  return std::tuple{required("name", &Outer::name), always("n", &Outer::n)};
}
constexpr jsonfield::ReadRules jsonRules(const Outer*) { return {.wholeNumbers = true}; }

template <typename T>
std::string readText(const std::string& text) {
  std::string error;
  auto doc = rec::parseDocument(text, kDefaultLimits, error);
  if (!doc) return error;
  T out{};
  auto err = rec::read(*doc, text, out);
  if (!err) return "read";
  return err->path.empty() ? err->cause : err->path + ": " + err->cause;
}

TEST(RecordReaderTest, EachRuleSetTakesAndRefusesItsOwnDocuments) {
  const struct {
    const char* json;
    std::string plain;   // by the default rules
    std::string strict;  // by the stricter rules
  } cases[] = {
      {R"({"items":[{"id":"a","ts":2}],"count":3})", "read", "read"},
      {R"({"items":[{"id":"a","ts":null}],"tags":["x"],"x":{}})", "read", "read"},
      {R"({"items":[]})", "read", "read"},
      {R"({"items":[{"id":"a","ts":2.0}],"count":3e0})",
       "items[0].ts: want a signed 64-bit integer, got number", "read"},
      {R"({"items":[{"id":"a","ts":-9223372036854775808.0}]})",
       "items[0].ts: want a signed 64-bit integer, got number", "read"},
      {R"({})", "items: required", "items: required"},
      {R"({"items":null})", "items: required", "items: required"},
      {R"({"items":[{"ts":1}]})", "items[0].id: required", "items[0].id: required"},
      {R"({"items":[{"id":null}]})", "items[0].id: required", "items[0].id: required"},
      // A null record in a list is the zero record by the default rules.
      {R"({"items":[null]})", "read", "items[0]: want a value, got null"},
      {R"({"items":[],"tags":["x",null]})", "read", "tags[1]: want a value, got null"},
      {R"({"items":[],"counts":{"a":1,"b":null}})", "read", "counts.b: want a value, got null"},
      {R"({"items":[{"id":"a","ts":2.5}]})",
       "items[0].ts: want a signed 64-bit integer, got number",
       "items[0].ts: want a signed 64-bit integer, got number"},
      {R"({"items":[{"id":"a","ts":9223372036854775808.0}]})",
       "items[0].ts: want a signed 64-bit integer, got number",
       "items[0].ts: want a signed 64-bit integer, got number"},
      {R"({"items":[],"count":-1.0})", "count: want an unsigned 32-bit integer, got number",
       "count: want an unsigned 32-bit integer, got number"},
      {R"({"items":[],"count":4294967296.0})", "count: want an unsigned 32-bit integer, got number",
       "count: want an unsigned 32-bit integer, got number"},
      {R"({"items":[],"count":4294967296})",
       "count: 4294967296 out of range for an unsigned 32-bit integer",
       "count: 4294967296 out of range for an unsigned 32-bit integer"},
      {R"({"items":{}})", "items: want an array, got object", "items: want an array, got object"},
      {"[]", "want an object, got array", "want an object, got array"},
      {"\xEF\xBB\xBF{}", "invalid json: unexpected byte order mark",
       "invalid json: unexpected byte order mark"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readText<List>(c.json), c.plain) << c.json;
    EXPECT_EQ(readText<StrictList>(c.json), c.strict) << c.json;
  }
}

TEST(RecordReaderTest, ReadsWholeNumbersIntoTheirIntegers) {
  StrictList list;
  ASSERT_FALSE(rec::readValue(
      nlohmann::json::parse(R"({"items":[{"id":"a","ts":2.0}],"count":3e0})"), list));
  ASSERT_EQ(list.items.size(), 1u);
  EXPECT_EQ(list.items[0].ts, 2);
  EXPECT_EQ(list.count, 3u);
}

TEST(RecordReaderTest, ATypeMayListItsFieldsBesideItself) {
  Outer outer;
  EXPECT_FALSE(rec::readValue(nlohmann::json::parse(R"({"name":"a","n":4.0})"), outer));
  EXPECT_EQ(outer.name, "a");
  EXPECT_EQ(outer.n, 4);
  auto err = rec::readValue(nlohmann::json::parse(R"([{"n":1}])"), outer);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->cause, "want an object, got array");
  std::vector<Outer> list;
  err = rec::readValue(nlohmann::json::parse(R"([{"name":"a"},{"n":1}])"), list);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->path, "[1].name");
  EXPECT_EQ(err->cause, "required");
}

TEST(RecordReaderTest, TheTopOfADocumentReadsByTheRulesItIsGiven) {
  // A list of records at the top holds no record's rules: the reader is told.
  const auto doc = nlohmann::json::parse(R"([{"id":"a"},null])");
  std::vector<Item> items;
  EXPECT_FALSE(rec::readValue(doc, items));
  EXPECT_EQ(items.size(), 2u);
  auto err = rec::readValue(doc, items, {.nullElements = false});
  ASSERT_TRUE(err);
  EXPECT_EQ(err->path, "[1]");
  EXPECT_EQ(err->cause, "want a value, got null");
}

// Bytes by both base64 rules, and a value kept as parsed.
struct Blob {
  Bytes data;
  std::optional<nlohmann::json> extra;
  static constexpr auto jsonFields() {
    return std::tuple{omitEmpty("data", &Blob::data), omitEmpty("extra", &Blob::extra)};
  }
};

TEST(RecordReaderTest, StrictBase64RefusesTheLineBreaksThePlainRulesSkip) {
  struct Case {
    const char* json;
    std::string plain;
    std::string strict;
  };
  const std::vector<Case> cases = {
      {R"({"data":"YWI="})", "ab", "ab"},
      {R"({"data":"YW\r\nI="})", "ab", "illegal base64 data"},
      {R"({"data":"YWI=\n"})", "ab", "illegal base64 data"},
      {R"({"data":"YWI"})", "illegal base64 data", "illegal base64 data"},
      {R"({"data":""})", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto doc = nlohmann::json::parse(c.json);
    for (bool strict : {false, true}) {
      Blob blob;
      auto err = rec::readValue(doc, blob, {.strictBase64 = strict});
      EXPECT_EQ(err ? err->cause : std::string(blob.data.begin(), blob.data.end()),
                strict ? c.strict : c.plain);
    }
  }
}

TEST(RecordReaderTest, AParsedValueIsKeptAsItCameAndNullReadsAsAbsent) {
  Blob blob;
  ASSERT_FALSE(rec::readValue(nlohmann::json::parse(R"({"extra":{"b":[1,2.5,null]}})"), blob));
  ASSERT_TRUE(blob.extra);
  EXPECT_EQ(*blob.extra, nlohmann::json::parse(R"({"b":[1,2.5,null]})"));
  ASSERT_FALSE(rec::readValue(nlohmann::json::parse(R"({"extra":null})"), blob));
  EXPECT_FALSE(blob.extra);
}

// A key that must be there though it may be null, in lists of records that
// may not be null.
struct Held {
  std::string name;
  static constexpr auto jsonFields() { return std::tuple{present("name", &Held::name)}; }
};
struct Holder {
  std::vector<Held> held;
  std::optional<Held> spare;
  static constexpr auto jsonFields() {
    return std::tuple{present("held", &Holder::held), omitEmpty("spare", &Holder::spare)};
  }
};

TEST(RecordReaderTest, PresentKeysMayBeNullAndNullRecordsAreRefusedWhenTheRulesSaySo) {
  struct Case {
    const char* json;
    std::string plain;
    std::string noNullRecords;
  };
  const std::vector<Case> cases = {
      {R"({"held":[{"name":"a"},{"name":null}]})", "", ""},
      {R"({"held":null,"spare":null})", "", ""},
      {R"({"held":[]})", "", ""},
      {R"({"spare":{"name":"a"}})", "held: required", "held: required"},
      {R"({"held":[{}]})", "held[0].name: required", "held[0].name: required"},
      {R"({"held":[null]})", "", "held[0]: want an object, got null"},
      {"null", "", ": want an object, got null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto doc = nlohmann::json::parse(c.json);
    for (bool nullRecords : {true, false}) {
      Holder holder;
      auto err = rec::readValue(doc, holder, {.nullRecords = nullRecords});
      EXPECT_EQ(err ? err->path + ": " + err->cause : std::string(),
                nullRecords ? c.plain : c.noNullRecords);
    }
  }
}

}  // namespace
}  // namespace kandro::json
