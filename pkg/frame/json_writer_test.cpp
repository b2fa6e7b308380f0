#include "pkg/frame/json_writer.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "pkg/frame/utf8.h"

namespace kandro::frame {
namespace {

struct EscapeCase {
  const char* name;
  std::string in;
  std::string out;
};

TEST(JsonWriterTest, EscapesStringsLikeTheServiceEncoder) {
  const std::array<EscapeCase, 14> cases = {{
      {"plain ascii", "hello", R"("hello")"},
      {"html characters", R"(<a href="x">&</a>)",
       R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"short escapes", "line\nbreak\ttab\r", R"("line\nbreak\ttab\r")"},
      {"other control characters", std::string("\x01\x1f\b\f\0", 5),
       R"("\u0001\u001f\u0008\u000c\u0000")"},
      {"backslash and quote", R"(back\slash")", R"("back\\slash\"")"},
      {"DEL is left alone", "\x7f", "\"\x7f\""},
      {"valid multi-byte text untouched", "é日本🎉", "\"é日本🎉\""},
      {"line and paragraph separators", "a\xe2\x80\xa8 \xe2\x80\xa9", R"("a\u2028 \u2029")"},
      {"a real U+FFFD is copied", "\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
      {"lone invalid bytes", "a\xff\x80z", R"("a\ufffd\ufffdz")"},
      {"overlong form, one per byte", "\xc0\xaf", R"("\ufffd\ufffd")"},
      {"surrogate, one per byte", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"cut-off sequence at the end", "x\xe2\x82", R"("x\ufffd\ufffd")"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
  }};
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    appendJsonString(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

TEST(JsonWriterTest, PlacesCommasAndColons) {
  JsonWriter w;
  w.beginObject();
  w.key("a");
  w.beginArray();
  w.signedInt(1);
  w.signedInt(-2);
  w.beginObject();
  w.key("b");
  w.null();
  w.endObject();
  w.unsignedInt(18446744073709551615u);
  w.endArray();
  w.key("c");
  w.boolean(true);
  w.key("<");
  w.bytes(std::array<uint8_t, 2>{0xFB, 0xFF});
  w.key("r");
  w.raw(R"({"x": 1})");
  w.endObject();
  EXPECT_EQ(
      w.text(),
      R"({"a":[1,-2,{"b":null},18446744073709551615],"c":true,"\u003c":"+/8=","r":{"x": 1}})");
}

TEST(Utf8Test, CountsCodePointsAndInvalidBytes) {
  struct Case {
    const char* name;
    std::string text;
    size_t count;
  };
  const std::array<Case, 6> cases = {{
      {"empty", "", 0},
      {"ascii", "abc", 3},
      {"two-byte", "é", 1},
      {"mixed widths", "a日🎉", 3},
      {"invalid bytes count one each", "\xff\xfe", 2},
      {"cut-off sequence",
       "\xe2\x82"
       "a",
       3},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8CodePointCount(c.text), c.count);
  }
}

}  // namespace
}  // namespace kandro::frame
