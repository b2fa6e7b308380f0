// The post composer's host: the flags each kind of chat gives the sheet, the
// drafts it adds from GIFs and stickers and removes from the strip, and the
// one draft it shares with the composer's strip.
#include "app/chat/detail/post_composer_host.h"

#include <gtest/gtest.h>

#include <array>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/chat/detail/chat_detail_state.h"
#include "app/chat/detail/message_edit.h"
#include "app/media/files/file_picker.h"
#include "app/media/prep/private_temp_folder.h"

namespace kandro::chat {
namespace {

// Answers every open panel with the same chosen files.
class ChoosingPicker final : public media::FilePicker {
 public:
  explicit ChoosingPicker(QStringList paths) : paths_(std::move(paths)) {}
  void pick(const media::FilePickRequest&,
            std::function<void(const QStringList&)> chosen) override {
    chosen(paths_);
  }

 private:
  QStringList paths_;
};

// A private temporary folder of the test's own while it lives.
class OwnRuntime {
 public:
  OwnRuntime() : before_(qgetenv("XDG_RUNTIME_DIR")) {
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
  }
  ~OwnRuntime() { qputenv("XDG_RUNTIME_DIR", before_); }

 private:
  QTemporaryDir dir_;
  QByteArray before_;
};

bool writeFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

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
    ChatDetailState screen;
    PostComposerHost host;
    host.setScreenState(&screen);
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

TEST(PostComposerHost, AttachingTakesOnlyAsManyFilesAsThereIsRoomFor) {
  OwnRuntime runtime;
  QTemporaryDir picked;
  QStringList paths;
  for (int i = 0; i < 3; ++i) {
    paths << picked.path() + QString("/p%1.jpg").arg(i);
    ASSERT_TRUE(writeFile(paths.back()));
  }
  ChoosingPicker picker(paths);
  struct Case {
    int before;
    int after;
  };
  for (const Case c : {Case{0, 3}, Case{9, 10}, Case{10, 10}}) {
    SCOPED_TRACE(c.before);
    ChatDetailState screen;
    PostComposerHost host;
    screen.composer()->setFilePicker(&picker);
    host.setScreenState(&screen);
    for (int i = 0; i < c.before; ++i) host.addSticker(QString("/tmp/s%1.webp").arg(i));
    host.attach();
    const auto drafts = draftFilesFromVariant(host.files());
    ASSERT_EQ(static_cast<int>(drafts.size()), c.after);
    for (std::size_t i = c.before; i < drafts.size(); ++i) {
      EXPECT_NE(drafts[i].url, paths[static_cast<qsizetype>(i) - c.before])
          << "a copy, not the pick";
      EXPECT_TRUE(QFile::exists(drafts[i].url));
    }
  }
}

TEST(PostComposerHost, RemovingADraftDropsEveryEqualCopyAndItsTemporaryFiles) {
  OwnRuntime runtime;
  const QString temp = media::privateTempFolder();
  ASSERT_FALSE(temp.isEmpty());
  auto write = writeFile;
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

  ChatDetailState screen;
  PostComposerHost host;
  host.setScreenState(&screen);
  host.setFiles(draftFilesToVariant({twice, other, twice}));
  host.removeFile(draftFileToVariant(twice));
  EXPECT_EQ(draftFilesFromVariant(host.files()), std::vector<media::PostDraftFile>{other});
  EXPECT_FALSE(QFile::exists(cropped));
  EXPECT_FALSE(QFile::exists(original));

  host.removeFile(draftFileToVariant(other));
  EXPECT_TRUE(host.files().isEmpty());
  EXPECT_TRUE(QFile::exists(users)) << "a file outside the temporary folder stays";
}

// What the composer attached is in the sheet, what the sheet attaches or
// removes is in the composer's draft, and publishing lets go of the files
// without deleting them (the send has them now).
TEST(PostComposerHost, TheSheetAndTheComposerEditOneDraft) {
  OwnRuntime runtime;
  QTemporaryDir picked;
  QStringList paths;
  for (int i = 0; i < 3; ++i) {
    paths << picked.path() + QString("/p%1.jpg").arg(i);
    ASSERT_TRUE(writeFile(paths.back()));
  }
  ChatDetailState screen;
  ChoosingPicker composerPicks(paths.mid(0, 2));
  screen.composer()->setFilePicker(&composerPicks);
  PostComposerHost host;
  host.setScreenState(&screen);
  int changes = 0;
  QObject::connect(&host, &PostComposerHost::filesChanged, [&] { ++changes; });

  screen.composer()->draft()->chooseMedia(true);
  ASSERT_EQ(screen.composer()->draft()->current().size(), 2);
  EXPECT_EQ(draftFilesFromVariant(host.files()), screen.composer()->draft()->current().files());
  EXPECT_EQ(host.stripFiles(), screen.composer()->draft()->postDraftList());
  EXPECT_GE(changes, 1) << "the sheet hears of the composer's files";

  ChoosingPicker sheetPicks(paths.mid(2));
  screen.composer()->setFilePicker(&sheetPicks);
  host.attach();
  ASSERT_EQ(screen.composer()->draft()->current().size(), 3);
  EXPECT_EQ(draftFilesFromVariant(host.files()), screen.composer()->draft()->current().files());

  const media::PostDraftFile first = screen.composer()->draft()->current().files()[0];
  host.removeFile(draftFileToVariant(first));
  ASSERT_EQ(screen.composer()->draft()->current().size(), 2);
  EXPECT_FALSE(QFile::exists(first.url));

  const std::vector<media::PostDraftFile> kept = screen.composer()->draft()->current().files();
  host.publishDraftPost();
  EXPECT_TRUE(screen.composer()->draft()->current().empty());
  EXPECT_TRUE(host.files().isEmpty());
  for (const media::PostDraftFile& file : kept) EXPECT_TRUE(QFile::exists(file.url)) << "handed on";

  PostComposerHost unattached;
  unattached.addSticker(paths[0]);
  EXPECT_TRUE(unattached.files().isEmpty()) << "no screen, no draft";
}

}  // namespace
}  // namespace kandro::chat
