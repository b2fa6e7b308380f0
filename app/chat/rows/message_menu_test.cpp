// Which entries a message's context menu offers, in which order, and the
// entries the menu carries out itself.
#include "app/chat/rows/message_menu.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/chat/rows/message_menu_model.h"
#include "app/platform/app_paths.h"

namespace kandro::chat {
namespace {

using A = MenuAction;

std::vector<A> actions(const MenuInput& in, const MenuHost& host) {
  std::vector<A> out;
  for (const auto& e : messageMenu(in, host)) out.push_back(e.action);
  return out;
}

MenuInput text(bool wireId = true) {
  MenuInput in;
  in.kind = "text";
  in.hasWireId = wireId;
  return in;
}

MenuInput mediaOf(const char* type, bool found = true) {
  MenuInput in;
  in.kind = "media";
  in.hasWireId = true;
  in.mediaType = type;
  in.mediaFileFound = found;
  return in;
}

TEST(MessageMenu, EntriesByRowAndHost) {
  const MenuHost all{true, true, true, true, true, true, true, true};
  MenuInput notSent = text();
  notSent.notSent = true;
  notSent.canEdit = true;
  MenuInput clip30 = mediaOf("video");
  clip30.durationMs = 30000;
  MenuInput clip31 = mediaOf("video");
  clip31.durationMs = 30001;
  MenuInput expired = mediaOf("photo");
  expired.expired = true;
  MenuInput failed = mediaOf("photo");
  failed.uploadFailed = true;
  MenuInput file;
  file.kind = "fileNotif";
  file.hasWireId = true;
  MenuInput fileHere = file;
  fileHere.fileFound = true;
  MenuInput readyFile = fileHere;
  readyFile.kind = "fileReady";
  MenuInput system;
  system.kind = "system";
  system.hasWireId = true;
  MenuHost reactsOnly;
  reactsOnly.react = true;
  const std::vector<A> mediaTail{A::copyMedia, A::saveToPhotos, A::saveMediaAs, A::report,
                                 A::remove};
  struct Case {
    const char* name;
    MenuInput in;
    MenuHost host;
    std::vector<A> entries;
  };
  const std::array<Case, 17> cases{{
      {"a text with a wire id",
       text(),
       all,
       {A::palette, A::copy, A::quote, A::select, A::forward, A::report, A::remove}},
      {"no wire id: no palette, no quote",
       text(false),
       all,
       {A::copy, A::select, A::forward, A::report, A::remove}},
      {"not sent: resend between forward and edit",
       notSent,
       all,
       {A::palette, A::copy, A::quote, A::select, A::forward, A::resend, A::edit, A::report,
        A::remove}},
      {"a host without actions", notSent, MenuHost{}, {A::copy}},
      {"a host that only reacts", notSent, reactsOnly, {A::palette, A::copy}},
      {"a clip of 30,000 ms saves to GIFs",
       clip30,
       all,
       {A::palette, A::quote, A::select, A::forward, A::copyMedia, A::saveToGIFs, A::saveToPhotos,
        A::saveMediaAs, A::report, A::remove}},
      {"a clip of 30,001 ms does not",
       clip31,
       all,
       {A::palette, A::quote, A::select, A::forward, A::copyMedia, A::saveToPhotos, A::saveMediaAs,
        A::report, A::remove}},
      {"a video without a duration does not",
       mediaOf("video"),
       all,
       {A::palette, A::quote, A::select, A::forward, A::copyMedia, A::saveToPhotos, A::saveMediaAs,
        A::report, A::remove}},
      {"a GIF saves to GIFs",
       mediaOf("gif"),
       all,
       {A::palette, A::quote, A::select, A::forward, A::copyMedia, A::saveToGIFs, A::saveToPhotos,
        A::saveMediaAs, A::report, A::remove}},
      {"a sticker saves to stickers",
       mediaOf("sticker"),
       all,
       {A::palette, A::quote, A::select, A::forward, A::copyMedia, A::saveToStickers,
        A::saveToPhotos, A::saveMediaAs, A::report, A::remove}},
      {"a voice note: no media group",
       mediaOf("voice"),
       all,
       {A::palette, A::quote, A::select, A::forward, A::report, A::remove}},
      {"a video note: no media group",
       mediaOf("video_note"),
       all,
       {A::palette, A::quote, A::select, A::forward, A::report, A::remove}},
      {"expired media: no forward",
       expired,
       all,
       {A::palette, A::quote, A::select, A::copyMedia, A::saveToPhotos, A::saveMediaAs, A::report,
        A::remove}},
      {"a photo whose file is missing: no media group",
       mediaOf("photo", false),
       all,
       {A::palette, A::quote, A::select, A::forward, A::report, A::remove}},
      {"a file: save as only when the file is there",
       fileHere,
       all,
       {A::palette, A::quote, A::select, A::forward, A::saveFileAs, A::report, A::remove}},
      {"a ready file like a notified one",
       readyFile,
       all,
       {A::palette, A::quote, A::select, A::forward, A::saveFileAs, A::report, A::remove}},
      {"a system row: nothing", system, all, {}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(actions(c.in, c.host), c.entries);
  }
  EXPECT_EQ(actions(failed, all),
            (std::vector<A>{A::palette, A::quote, A::select, A::copyMedia, A::saveToPhotos,
                            A::saveMediaAs, A::report, A::remove}));
  EXPECT_EQ(actions(file, all),
            (std::vector<A>{A::palette, A::quote, A::select, A::forward, A::report, A::remove}));
  const auto entries = messageMenu(notSent, all);
  const auto resend = std::find_if(entries.begin(), entries.end(),
                                   [](const MenuEntry& e) { return e.action == A::resend; });
  ASSERT_NE(resend, entries.end());
  EXPECT_STREQ(resend->accessibilityId, "message.resend");
  EXPECT_STREQ(entries.back().label, "Delete");
  EXPECT_TRUE(entries.back().destructive);
}

// The names are what the hosts' action maps and the views use: each names one
// action, and the host's actions are read back from the names alone.
TEST(MessageMenu, ActionsAreNamedOnceAndHostsByTheirNames) {
  std::set<std::string> names;
  for (const MessageActionInfo& a : messageActions()) {
    SCOPED_TRACE(a.name);
    EXPECT_TRUE(names.insert(a.name).second);
    EXPECT_EQ(actionNamed(a.name), a.action);
    EXPECT_EQ(&actionInfo(a.action), &a);
  }
  EXPECT_FALSE(actionNamed("palette"));
  EXPECT_EQ(hostActionNames(),
            (std::vector<std::string>{"react", "quote", "select", "forward", "resend", "edit",
                                      "report", "delete", "vote"}));
  const MenuHost some = menuHostOf({"react", "delete", "saveAs", "unknown"});
  EXPECT_TRUE(some.react);
  EXPECT_TRUE(some.remove);
  EXPECT_FALSE(some.quote || some.select || some.forward || some.resend || some.edit ||
               some.report || some.vote);
  const MenuHost every = menuHostOf(hostActionNames());
  EXPECT_TRUE(every.react && every.quote && every.select && every.forward && every.resend &&
              every.edit && every.report && every.remove && every.vote);
}

TEST(MessageMenuModel, ItemsPaletteAndMissingFiles) {
  QTemporaryDir dir;
  const QString photo = dir.filePath("sunset.png");
  {
    QFile f(photo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not really a png");
  }
  app::openUserSettings()->clear();
  MessageMenuModel model;
  model.setHandled({"react", "delete"});
  model.setMessage(QVariantMap{
      {"kind", "media"}, {"wireId", "w1"}, {"mediaType", "photo"}, {"localPath", photo}});
  QStringList ids;
  for (const QVariant& v : model.items()) ids.push_back(v.toMap().value("id").toString());
  EXPECT_EQ(ids, (QStringList{"copyMedia", "saveToPhotos", "saveMediaAs", "delete"}));
  // Who carries each entry out: the model, or the host's action with or
  // without the file.
  QStringList calls;
  for (const QVariant& v : model.items()) {
    const QVariantMap item = v.toMap();
    calls.push_back(item.value("call").toString() +
                    (item.value("withPath").toBool() ? "(path)" : ""));
  }
  EXPECT_EQ(calls, (QStringList{"", "", "saveAs(path)", "delete"}));
  ASSERT_EQ(model.paletteRows().size(), 2);
  EXPECT_EQ(model.paletteRows()[0].toStringList().size(), 5);
  EXPECT_EQ(model.paletteRows()[1].toStringList().size(), 3);
  EXPECT_EQ(model.filePath(), photo);

  // Saving to the pictures folder keeps the name and never overwrites; the
  // menu's entry does the same, and a host's entry does nothing here.
  const QString first = model.saveToPhotos();
  const QString second = model.saveToPhotos();
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  EXPECT_EQ(first, QDir(pictures).filePath("sunset.png"));
  EXPECT_EQ(second, QDir(pictures).filePath("sunset-1.png"));
  model.perform("saveToPhotos");
  model.perform("saveMediaAs");
  model.perform("delete");
  EXPECT_TRUE(QFile::exists(QDir(pictures).filePath("sunset-2.png")));
  EXPECT_FALSE(QFile::exists(QDir(pictures).filePath("sunset-3.png")));
  for (const char* name : {"sunset.png", "sunset-1.png", "sunset-2.png"}) {
    QFile::remove(QDir(pictures).filePath(name));
  }

  // The file gone: no media group, and nothing to save.
  QFile::remove(photo);
  model.setMessage(QVariantMap{
      {"kind", "media"}, {"wireId", "w1"}, {"mediaType", "photo"}, {"localPath", photo}, {"x", 1}});
  ids.clear();
  for (const QVariant& v : model.items()) ids.push_back(v.toMap().value("id").toString());
  EXPECT_EQ(ids, QStringList{"delete"});
  EXPECT_EQ(model.saveToPhotos(), QString());
}

TEST(MessageMenuModel, DoubleTapReaction) {
  struct Case {
    const char* name;
    QVariant stored;
    QString reaction;
  };
  const QString heart = QString::fromUtf8("\u2764\uFE0F");
  const std::array<Case, 5> cases{{
      {"nothing stored", QVariant(), heart},
      {"one emoji", QString::fromUtf8("\U0001F525"), QString::fromUtf8("\U0001F525")},
      {"two emojis", QString::fromUtf8("\U0001F525\U0001F44D"), heart},
      {"a letter", QString("a"), heart},
      {"empty", QString(""), heart},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = app::openUserSettings();
    settings->clear();
    if (c.stored.isValid()) settings->setValue("defaultReaction", c.stored);
    settings->sync();
    EXPECT_EQ(doubleTapReaction(), c.reaction);
  }
  app::openUserSettings()->clear();
}

}  // namespace
}  // namespace kandro::chat
