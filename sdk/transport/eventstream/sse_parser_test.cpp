#include "sdk/transport/eventstream/sse_parser.h"

#include <gtest/gtest.h>

#include <array>

namespace kandro::transport {
namespace {

std::span<const uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Feeds `body` in pieces of `chunk` bytes and collects the frame events.
Result<std::vector<std::string>> parse(std::string_view body, size_t chunk) {
  SseParser p;
  std::vector<std::string> out;
  for (size_t i = 0; i < body.size(); i += chunk) {
    auto r = p.feed(bytesOf(body.substr(i, chunk)), [&](std::string_view data) {
      out.emplace_back(data);
      return true;
    });
    if (!r.ok()) return r.error();
  }
  return out;
}

struct Case {
  const char* name;
  std::string body;
  std::vector<std::string> frames;
};

TEST(SseParserTest, EventRules) {
  const std::array<Case, 14> cases{{
      {"one frame", "event: frame\ndata: AAAA\n\n", {"AAAA"}},
      {"split data lines", "event: frame\ndata: AAAA\ndata: BBBB\n\n", {"AAAA\nBBBB"}},
      {"crlf", "event: frame\r\ndata: AAAA\r\n\r\n", {"AAAA"}},
      {"two events", "event: frame\ndata: A\n\nevent: frame\ndata: B\n\n", {"A", "B"}},
      {"data without space", "event: frame\ndata:AAAA\n\n", {}},
      {"event without space", "event:frame\ndata: AAAA\n\n", {}},
      {"comments and other fields", ": hi\nid: 7\nretry: 10\nevent: frame\ndata: X\n\n", {"X"}},
      {"unknown event", "event: ping\ndata: AAAA\n\n", {}},
      {"frame without data", "event: frame\n\n", {}},
      {"data without name", "data: AAAA\n\n", {}},
      {"open event at end", "event: frame\ndata: AAAA\n", {}},
      {"name replaced", "event: ping\nevent: frame\ndata: X\n\n", {"X"}},
      {"state cleared by empty line", "event: frame\n\ndata: X\n\n", {}},
      {"empty first data line", "event: frame\ndata: \ndata: X\n\n", {"X"}},
  }};
  for (const auto& c : cases) {
    for (size_t chunk : {size_t{1}, size_t{3}, c.body.size()}) {
      SCOPED_TRACE(std::string(c.name) + " chunk " + std::to_string(chunk));
      auto got = parse(c.body, chunk);
      ASSERT_TRUE(got.ok()) << got.error().message();
      EXPECT_EQ(*got, c.frames);
    }
  }
}

TEST(SseParserTest, NameMustBeExact) {
  for (const char* name : {"Frame", "frame ", "frames"}) {
    SCOPED_TRACE(name);
    auto got = parse(std::string("event: ") + name + "\ndata: X\n\n", 64);
    ASSERT_TRUE(got.ok());
    EXPECT_TRUE(got->empty());
  }
}

TEST(SseParserTest, LineCap) {
  struct Limit {
    const char* name;
    size_t contentLen;
    const char* terminator;
    bool ok;
  };
  const std::array<Limit, 4> limits{{
      {"lf fits", kMaxSSELine - 1, "\n", true},
      {"lf one over", kMaxSSELine, "\n", false},
      {"crlf fits", kMaxSSELine - 2, "\r\n", true},
      {"crlf one over", kMaxSSELine - 1, "\r\n", false},
  }};
  for (const auto& l : limits) {
    SCOPED_TRACE(l.name);
    std::string body = "data: " + std::string(l.contentLen - 6, 'A') + l.terminator;
    for (size_t chunk : {size_t{65536}, body.size()}) {
      auto got = parse(body, chunk);
      EXPECT_EQ(got.ok(), l.ok);
      if (!got.ok()) {
        EXPECT_TRUE(errors::is(got.error(), ErrSSELineTooLong));
      }
    }
  }
}

TEST(SseParserTest, UnterminatedLongLineFailsBeforeItsEnd) {
  SseParser p;
  std::string chunk(1 << 20, 'A');
  Result<bool> r = true;
  int fed = 0;
  while (r.ok() && fed < 8) {
    r = p.feed(bytesOf(chunk), [](std::string_view) { return true; });
    ++fed;
  }
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(fed, 4);  // the fourth MiB leaves no room for a terminator
}

TEST(SseParserTest, StopRequestedByHandler) {
  SseParser p;
  int seen = 0;
  auto r = p.feed(bytesOf("event: frame\ndata: A\n\nevent: frame\ndata: B\n\n"),
                  [&](std::string_view) { return ++seen < 1; });
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
  EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace kandro::transport
