#include "pkg/e2ee/envelope.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/field_writer.h"
#include "pkg/e2ee/labels.h"
#include "pkg/e2ee/test_vectors.h"

namespace kandro::e2ee {
namespace {

using testing::hex;
using testing::unhex;

Envelope sample(bool sign) {
  return Envelope{1, Bytes(unhex("0102030405060708")), Bytes(unhex("f0f1f2f3f4f5f6f7")), 42, sign};
}

TEST(Envelope, TextForm) {
  EXPECT_EQ(sample(false).String(), "1.AQIDBAUGBwg.8PHy8_T19vc.42");
  EXPECT_EQ(sample(true).String(), "1.AQIDBAUGBwg.8PHy8_T19vc.42.s");
  for (bool sign : {false, true}) {
    SCOPED_TRACE(sign);
    auto parsed = ParseEnvelope(sample(sign).String());
    ASSERT_TRUE(parsed.ok()) << parsed.error().message();
    EXPECT_EQ(parsed->V, 1);
    EXPECT_EQ(parsed->Device, sample(sign).Device);
    EXPECT_EQ(parsed->KeyID, sample(sign).KeyID);
    EXPECT_EQ(parsed->Iter, 42u);
    EXPECT_EQ(parsed->Signed, sign);
  }
  auto max = ParseEnvelope("1.AQIDBAUGBwg.8PHy8_T19vc.4294967295");
  ASSERT_TRUE(max.ok());
  EXPECT_EQ(max->Iter, 4294967295u);
}

TEST(ParseEnvelope, RefusesAnythingButTheCanonicalText) {
  struct Case {
    const char* name;
    const char* text;
    const Error* err;
  };
  const std::array<Case, 20> cases{{
      {"fifth field not s", "1.AQIDBAUGBwg.8PHy8_T19vc.42.S", &ErrMalformed},
      {"fifth field longer", "1.AQIDBAUGBwg.8PHy8_T19vc.42.ss", &ErrMalformed},
      {"six parts", "1.AQIDBAUGBwg.8PHy8_T19vc.42.s.s", &ErrMalformed},
      {"three parts", "1.AQIDBAUGBwg.8PHy8_T19vc", &ErrMalformed},
      {"trailing dot", "1.AQIDBAUGBwg.8PHy8_T19vc.42.", &ErrMalformed},
      {"leading zero version", "01.AQIDBAUGBwg.8PHy8_T19vc.42", &ErrMalformed},
      {"plus version", "+1.AQIDBAUGBwg.8PHy8_T19vc.42", &ErrMalformed},
      {"version 2", "2.AQIDBAUGBwg.8PHy8_T19vc.42", &ErrUnknownVersion},
      {"version 0", "0.AQIDBAUGBwg.8PHy8_T19vc.42", &ErrUnknownVersion},
      {"unreadable version", "x.AQIDBAUGBwg.8PHy8_T19vc.42", &ErrMalformed},
      {"leading zero iteration", "1.AQIDBAUGBwg.8PHy8_T19vc.042", &ErrMalformed},
      {"signed iteration", "1.AQIDBAUGBwg.8PHy8_T19vc.+42", &ErrMalformed},
      {"iteration over 32 bits", "1.AQIDBAUGBwg.8PHy8_T19vc.4294967296", &ErrMalformed},
      {"empty iteration", "1.AQIDBAUGBwg.8PHy8_T19vc.", &ErrMalformed},
      {"padding character", "1.AQIDBAUGBwg=.8PHy8_T19vc.42", &ErrMalformed},
      {"7-byte device", "1.AQIDBAUGBw.8PHy8_T19vc.42", &ErrMalformed},
      {"9-byte key id", "1.AQIDBAUGBwg.8PHy8_T19vf4.42", &ErrMalformed},
      {"non-canonical base64", "1.AQIDBAUGBwh.8PHy8_T19vc.42", &ErrMalformed},
      {"line break in id", "1.AQIDBA\nUGBwg.8PHy8_T19vc.42", &ErrMalformed},
      {"space", "1.AQIDBAUGBwg.8PHy8_T19vc.42 ", &ErrMalformed},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ParseEnvelope(c.text);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(errors::is(r.error(), *c.err)) << r.error().message();
  }
}

TEST(EnvelopeAad, LayoutAndLimits) {
  const Context ctx{"alice", "bob", "m-1", ""};
  auto aad = sample(false).aad(ctx);
  ASSERT_TRUE(aad.ok());
  EXPECT_EQ(aad->size(), 48u + 5 + 3 + 3 + 0);
  // The signed flag is not part of the data.
  EXPECT_EQ(*aad, *sample(true).aad(ctx));

  Envelope shortId = sample(false);
  shortId.KeyID = Bytes(unhex("f0f1f2f3f4f5f6"));
  EXPECT_TRUE(errors::is(shortId.aad(ctx).error(), ErrMalformed));

  Context longKind = ctx;
  longKind.Kind.assign(65536, 'k');
  EXPECT_TRUE(errors::is(sample(false).aad(longKind).error(), ErrFieldTooLong));
  longKind.Kind.assign(65535, 'k');
  EXPECT_TRUE(sample(false).aad(longKind).ok());
}

// The additional data is the labelled field encoding of the context, the
// device and the key id: the same bytes as FieldWriter makes, whatever the
// text lengths, also into a kept buffer that held a longer one before.
TEST(EnvelopeAad, IsTheFieldEncodingOfTheContext) {
  const std::string wide(300, 'w');
  const std::array<Context, 4> contexts = {{
      {"", "", "", ""},
      {"alice", "bob", "m-1", "edit"},
      {wide, "b", wide + wide, ""},
      {std::string(65535, 'f'), "t", "", "k"},
  }};
  Envelope envelope = sample(false);
  envelope.Iter = 0x01020304;
  std::vector<uint8_t> kept;
  for (auto it = contexts.rbegin(); it != contexts.rend(); ++it) {
    const Context& c = *it;
    SCOPED_TRACE(c.From.size() + c.MessageID.size());
    auto want = FieldWriter(labels::kEnvelopeAad)
                    .field(c.From)
                    .field(c.To)
                    .field(c.MessageID)
                    .field(c.Kind)
                    .field(envelope.Device)
                    .raw(envelope.KeyID)
                    .u32(envelope.Iter)
                    .finish();
    ASSERT_TRUE(want.ok());
    ASSERT_TRUE(envelope.aadInto(c, kept).ok());
    EXPECT_EQ(hex(kept), hex(*want));
  }
  Context tooLong = contexts[1];
  tooLong.MessageID.assign(65536, 'm');
  EXPECT_TRUE(errors::is(envelope.aadInto(tooLong, kept), ErrFieldTooLong));
  EXPECT_TRUE(kept.empty());
}

TEST(Pad, BlockSizesAndLayout) {
  auto empty = pad({}, {});
  ASSERT_TRUE(empty.ok());
  std::vector<uint8_t> want(32, 0);
  want[0] = 0x01;
  want[3] = 0x80;
  EXPECT_EQ(*empty, want);
  EXPECT_GE(empty->capacity(), 32u + 80u);

  struct Case {
    size_t head, body, padded;
  };
  const std::array<Case, 5> cases{
      {{0, 28, 32}, {10, 18, 32}, {0, 29, 64}, {28, 1, 64}, {3, 60, 96}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.head << "+" << c.body);
    const std::vector<uint8_t> head(c.head, 0x48), body(c.body, 0x42);
    auto p = pad(head, body);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->size(), c.padded);
    auto u = unpad(*p);
    ASSERT_TRUE(u.ok());
    EXPECT_EQ(u->head, head);
    EXPECT_EQ(u->body, body);
    // Unpadding the buffer itself, which becomes the body, gives the same.
    auto moved = unpad(std::move(*p));
    ASSERT_TRUE(moved.ok());
    EXPECT_EQ(moved->head, head);
    EXPECT_EQ(moved->body, body);
  }

  EXPECT_TRUE(errors::is(pad(std::vector<uint8_t>(65536, 1), {}).error(), ErrFieldTooLong));
  EXPECT_TRUE(pad(std::vector<uint8_t>(65535, 1), {}).ok());
}

TEST(Unpad, BodyEndingInZerosSurvives) {
  const std::vector<uint8_t> head{'h'};
  const std::vector<uint8_t> body{'a', 0, 0, 0};
  auto p = pad(head, body);
  ASSERT_TRUE(p.ok());
  auto u = unpad(*p);
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(u->body, body);
}

TEST(Unpad, RefusesWhatPadCannotMake) {
  std::vector<uint8_t> firstByte2 = *pad({}, {});
  firstByte2[0] = 0x02;
  std::vector<uint8_t> noMarker = *pad({}, {});
  noMarker[3] = 0x00;
  std::vector<uint8_t> markerBadByte = *pad({}, std::vector<uint8_t>{1});
  markerBadByte[4] = 0x7F;
  std::vector<uint8_t> headTooLong = *pad({}, std::vector<uint8_t>(4, 1));
  headTooLong[2] = 10;  // claims 10 head bytes but the marker is at index 7
  std::vector<uint8_t> headPastMarker = *pad({}, std::vector<uint8_t>(4, 1));
  headPastMarker[2] = 5;  // the head would end at index 8, one past the marker at 7
  std::vector<uint8_t> markerAtTwo(32, 0);
  markerAtTwo[0] = 0x01;
  markerAtTwo[2] = 0x80;
  const std::array<std::pair<const char*, std::vector<uint8_t>>, 9> cases{{
      {"32 zero bytes", std::vector<uint8_t>(32, 0)},
      {"31 bytes", std::vector<uint8_t>(31, 0)},
      {"empty", {}},
      {"first byte 0x02", firstByte2},
      {"no marker", noMarker},
      {"bad marker byte", markerBadByte},
      {"head longer than content", headTooLong},
      {"head ends one byte past the marker", headPastMarker},
      {"marker inside the length", markerAtTwo},
  }};
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    auto r = unpad(bytes);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(errors::is(r.error(), ErrMalformed));
    auto moved = unpad(std::vector<uint8_t>(bytes));
    ASSERT_FALSE(moved.ok());
    EXPECT_TRUE(errors::is(moved.error(), ErrMalformed));
  }
}

}  // namespace
}  // namespace kandro::e2ee
