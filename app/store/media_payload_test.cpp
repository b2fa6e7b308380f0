// The media record: its one writer, its reader rules, the timed kinds and the
// copy of its description onto a stored row.
#include <gtest/gtest.h>

#include <array>

#include "app/store/media_payload.h"

namespace kandro::store {
namespace {

using Kind = KandroChatMessage::MessageKind;
using Opt = std::optional<std::string>;
using OptInt = std::optional<std::int64_t>;

MediaPayload everyField() {
  MediaPayload m;
  m.fileId = "f1";
  m.type = "video";
  m.mime = "video/mp4";
  m.size = 123456789012;
  m.w = 1280;
  m.h = 720;
  m.durationMs = 12345;
  m.thumb = "AAEC";
  m.expiresAt = 1'700'000'000'123;
  m.store = "s3";
  m.caption = "grüße / hi";
  m.entities = nlohmann::json::parse(R"([{"type":"bold","offset":0,"length":5}])");
  m.spoiler = false;
  m.key = "k";
  m.name = "clip.mp4";
  return m;
}

std::shared_ptr<KandroChatMessage> mediaRow() {
  return KandroChatMessage::make(Uuid::random(), Uuid::random(), Kind::media, "peer", false,
                                 KandroChatMessage::FileState::idle, dateFromSeconds(10));
}

TEST(MediaPayloadJson, WritesOnlyPresentMembersAndReadsBack) {
  MediaPayload bare;
  bare.fileId = "f1";
  bare.type = "photo";
  auto text = bare.jsonString();
  ASSERT_TRUE(text);
  EXPECT_EQ(nlohmann::json::parse(*text),
            nlohmann::json::parse(R"({"file_id":"f1","type":"photo"})"));

  const MediaPayload full = everyField();
  text = full.jsonString();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find('\n'), std::string::npos);
  EXPECT_EQ(text->find(": "), std::string::npos);
  const auto parsed = nlohmann::json::parse(*text);
  EXPECT_EQ(parsed.size(), 15u);
  for (const auto& [key, value] : parsed.items()) EXPECT_FALSE(value.is_null()) << key;
  auto back = decodeMediaPayload(parsed);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, full);

  MediaPayload other = full;
  other.entities = nlohmann::json::parse(R"([{"type":"bold","offset":0,"length":4}])");
  EXPECT_FALSE(other == full);
}

TEST(MediaPayloadJson, ReaderRules) {
  struct Case {
    const char* name;
    const char* json;
    bool ok;
  };
  const std::array<Case, 7> cases{{
      {"no type", R"({"file_id":"f"})", false},
      {"type not a string", R"({"file_id":"f","type":1})", false},
      {"size as text", R"({"file_id":"f","type":"photo","size":"12"})", false},
      {"fractional width", R"({"file_id":"f","type":"photo","w":1.5})", false},
      {"spoiler as number", R"({"file_id":"f","type":"photo","spoiler":1})", false},
      {"null and unknown key", R"({"w":null,"x":3,"type":"photo","file_id":"f"})", true},
      {"escaped slash", R"({"file_id":"f","type":"photo","mime":"image\/jpeg"})", true},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = decodeMediaPayload(nlohmann::json::parse(c.json));
    ASSERT_EQ(got.ok(), c.ok);
    if (c.ok) {
      EXPECT_FALSE(got->w);
    }
  }
  EXPECT_EQ(decodeMediaPayload(nlohmann::json::parse(cases[6].json))->mime, Opt("image/jpeg"));
}

TEST(MediaPayloadJson, TimedKinds) {
  const std::array<std::pair<Opt, bool>, 8> cases{{
      {"video", true},
      {"voice", true},
      {"video_note", true},
      {"Voice", false},
      {"gif", false},
      {"photo", false},
      {"", false},
      {std::nullopt, false},
  }};
  for (const auto& [kind, timed] : cases) {
    SCOPED_TRACE(kind.value_or("<absent>"));
    EXPECT_EQ(MediaPayload::isTimedKind(kind), timed);
  }
}

TEST(MediaPayloadApply, CopiesTheDescription) {
  auto row = mediaRow();
  row->setMediaMime("image/png");
  row->setFileName("kept.bin");
  MediaPayload m = everyField();
  m.mime.reset();
  m.expiresAt = 1500;
  applyMedia(*row, m);
  EXPECT_EQ(row->mediaType(), Opt("video"));
  EXPECT_FALSE(row->mediaMime());  // an absent mime is assigned, not skipped
  EXPECT_EQ(row->mediaWidth(), OptInt(1280));
  EXPECT_EQ(row->mediaHeight(), OptInt(720));
  EXPECT_EQ(row->mediaDurationMs(), OptInt(12345));
  EXPECT_EQ(row->mediaThumb(), std::optional<Bytes>(Bytes{0, 1, 2}));
  ASSERT_TRUE(row->mediaExpiresAt());
  EXPECT_DOUBLE_EQ(secondsSince1970(*row->mediaExpiresAt()), 1.5);
  EXPECT_EQ(row->mediaStore(), Opt("s3"));
  EXPECT_EQ(row->mediaSpoiler(), std::optional<bool>(false));
  EXPECT_EQ(row->fileSize(), OptInt(123456789012));
  EXPECT_EQ(row->body(), Opt("grüße / hi"));
  ASSERT_TRUE(row->entitiesJSON());
  EXPECT_EQ(nlohmann::json::parse(*row->entitiesJSON()), *m.entities);
  // The file id, key and name stay the caller's.
  EXPECT_FALSE(row->fileId());
  EXPECT_EQ(row->fileName(), Opt("kept.bin"));
}

TEST(MediaPayloadApply, SizeCaptionAndThumbRules) {
  MediaPayload m;
  m.fileId = "f";
  m.type = "photo";
  m.size = 500;
  m.thumb = "not base64!";

  auto sized = mediaRow();
  sized->setFileSize(800);
  sized->setBody("old");
  sized->setEntitiesJSON("[1]");
  sized->setMediaSpoiler(true);
  m.caption = "";
  applyMedia(*sized, m);
  EXPECT_EQ(sized->fileSize(), OptInt(800));
  EXPECT_EQ(sized->body(), Opt("old"));
  EXPECT_EQ(sized->entitiesJSON(), Opt("[1]"));
  EXPECT_FALSE(sized->mediaThumb());
  EXPECT_FALSE(sized->mediaSpoiler());

  auto fresh = mediaRow();
  fresh->setEntitiesJSON("[1]");
  m.caption = "hi";
  applyMedia(*fresh, m);
  EXPECT_EQ(fresh->fileSize(), OptInt(500));
  EXPECT_EQ(fresh->body(), Opt("hi"));
  EXPECT_FALSE(fresh->entitiesJSON());
}

}  // namespace
}  // namespace kandro::store
