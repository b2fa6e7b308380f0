// The post composer's host: the flags each kind of chat gives the sheet, and
// the drafts it adds from GIFs and stickers and removes from the strip.
#include "app/chat/detail/post_composer_host.h"

#include <gtest/gtest.h>

#include <array>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/chat/detail/message_edit.h"
#include "app/media/prep/private_temp_folder.h"

namespace kandro::chat {
namespace {

TEST(PostComposerHost, FlagsFollowTheKindOfChat) {
  struct Case {
    store::ChatKind kind;
    PostComposerFlags flags;
  };
  const std::array<Case, 3> cases{{
      {store::ChatKind::direct, {false, false, false}},
      {store::ChatKind::group, {true, true, false}},
      {store::ChatKind::channel, {true, false, true}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(store::rawValue(c.kind)));
    EXPECT_EQ(postComposerFlags(c.kind), c.flags);
  }
  PostComposerHost noChat;
  EXPECT_FALSE(noChat.pollsAllowed() || noChat.asksAnonymity() || noChat.isPost());
}

TEST(PostComposerHost, GifsAndStickersBecomeDraftsByTheirFileKind) {
  struct Case {
    const char* path;
    bool sticker;
    bool isVideo;
  };
  const std::array<Case, 4> cases{{
      {"/tmp/a.GIF", false, false},
      {"/tmp/b.gif", false, false},
      {"/tmp/c.mp4", false, true},
      {"/tmp/d.webp", true, false},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PostComposerHost host;
    if (c.sticker) {
      host.addSticker(c.path);
    } else {
      host.addGif(c.path);
    }
    const auto drafts = draftFilesFromVariant(host.files());
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0].url, c.path);
    EXPECT_FALSE(drafts[0].id.isNull());
    EXPECT_EQ(drafts[0].isVideo, c.isVideo);
    EXPECT_EQ(drafts[0].asGIF, !c.sticker);
    EXPECT_EQ(drafts[0].sticker, c.sticker);
    EXPECT_FALSE(drafts[0].spoiler || drafts[0].original || drafts[0].kept);
  }
}

TEST(PostComposerHost, RemovingADraftDropsEveryEqualCopyAndItsTemporaryFiles) {
  QTemporaryDir runtime;
  const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
  QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  const QString temp = media::privateTempFolder();
  ASSERT_FALSE(temp.isEmpty());
  auto write = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
  };
  const QString cropped = temp + "/cropped.jpg";
  const QString original = temp + "/original.jpg";
  QTemporaryDir outside;
  const QString users = outside.path() + "/mine.jpg";
  ASSERT_TRUE(write(cropped) && write(original) && write(users));

  media::PostDraftFile twice;
  twice.id = QUuid::createUuid();
  twice.url = cropped;
  twice.original = original;
  media::PostDraftFile other;
  other.id = QUuid::createUuid();
  other.url = users;

  PostComposerHost host;
  host.setFiles(draftFilesToVariant({twice, other, twice}));
  host.removeFile(draftFileToVariant(twice));
  EXPECT_EQ(draftFilesFromVariant(host.files()), std::vector<media::PostDraftFile>{other});
  EXPECT_FALSE(QFile::exists(cropped));
  EXPECT_FALSE(QFile::exists(original));

  host.removeFile(draftFileToVariant(other));
  EXPECT_TRUE(host.files().isEmpty());
  EXPECT_TRUE(QFile::exists(users)) << "a file outside the temporary folder stays";
  qputenv("XDG_RUNTIME_DIR", before);
}

}  // namespace
}  // namespace kandro::chat
