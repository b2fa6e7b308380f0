#include "app/speech/transcript_file.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/media/prep/media_folders.h"

namespace kandro::speech {
namespace {

void writeRaw(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST(TranscriptFileTest, SavedTranscriptsReadBackInTheirTypesFolder) {
  const Transcript empty{"", "en-US"};
  saveTranscript(empty, "voice", "note-empty");
  EXPECT_EQ(transcriptURL("voice", "note-empty"),
            media::mediaDirectory("voice") + "/note-empty.transcript.json");
  EXPECT_EQ(loadTranscript("voice", "note-empty"), empty);

  saveTranscript({"first", "en-US"}, "voice", "note-twice");
  saveTranscript({"second \"quoted\" / ü", "de-DE"}, "voice", "note-twice");
  EXPECT_EQ(loadTranscript("voice", "note-twice"), (Transcript{"second \"quoted\" / ü", "de-DE"}));

  saveTranscript({"round", "en-US"}, "video_note", "note-video");
  EXPECT_TRUE(QFile::exists(media::mediaDirectory("video_note") + "/note-video.transcript.json"));
  EXPECT_FALSE(QFile::exists(media::mediaDirectory("voice") + "/note-video.transcript.json"));
  EXPECT_EQ(loadTranscript("video_note", "note-video"), (Transcript{"round", "en-US"}));
}

TEST(TranscriptFileTest, FilesMissingAMemberOrNotJsonAreNoTranscript) {
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"no language", R"({"text":"hello"})"},
      {"language not a string", R"({"text":"hello","language":5})"},
      {"not json", "hello"},
      {"an array", R"(["hello","en-US"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeRaw(transcriptURL("voice", "bad-file"), c.bytes);
    EXPECT_FALSE(loadTranscript("voice", "bad-file").has_value());
  }
  writeRaw(transcriptURL("voice", "extra"), R"({"language":"en-US","other":1,"text":"x"})");
  EXPECT_EQ(loadTranscript("voice", "extra"), (Transcript{"x", "en-US"}));
  EXPECT_FALSE(loadTranscript("voice", "never-saved").has_value());
}

TEST(TranscriptFileTest, PeerNamesNeverLeaveTheMediaFolder) {
  // A file id that is no plain name is hashed; a type that is no media kind
  // has no file at all.
  const QString sneaky = transcriptURL("voice", "../../outside");
  EXPECT_TRUE(sneaky.startsWith(media::mediaDirectory("voice") + "/"));
  EXPECT_FALSE(sneaky.contains(".."));
  saveTranscript({"x", "en-US"}, "voice", "../../outside");
  EXPECT_EQ(loadTranscript("voice", "../../outside"), (Transcript{"x", "en-US"}));
  EXPECT_TRUE(QFileInfo(sneaky).absoluteDir() == QDir(media::mediaDirectory("voice")));

  EXPECT_TRUE(transcriptURL("../etc", "note").isEmpty());
  saveTranscript({"x", "en-US"}, "../etc", "note");
  EXPECT_FALSE(QFile::exists(media::mediaRootFolder() + "/../etc/note.transcript.json"));
  EXPECT_FALSE(loadTranscript("../etc", "note").has_value());
}

}  // namespace
}  // namespace kandro::speech
