#include "app/library/chat_wallpaper.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/platform/stored_settings.h"

namespace kandro::library {
namespace {

class ChatWallpaperChoiceTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QSettings settings{dir.path() + "/settings.ini", QSettings::IniFormat};
  const QString chat = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
};

TEST(ChatWallpaperCatalogue, LooksIdsUpExactly) {
  EXPECT_EQ(ChatWallpaper::all().size(), 18u);
  EXPECT_EQ(&ChatWallpaper::named("none"), &ChatWallpaper::all()[0]);
  const ChatWallpaper& upper = ChatWallpaper::named("NONE");
  EXPECT_STREQ(upper.id, "none");
  EXPECT_NE(&upper, &ChatWallpaper::all()[0]);
  EXPECT_STREQ(ChatWallpaper::named("kandro").tile, "wp_kandro");
  EXPECT_STREQ(ChatWallpaper::named("").id, "none");
  EXPECT_STREQ(ChatWallpaper::all()[17].id, "bees");
}

TEST(ChatWallpaperCatalogue, RecordsWithOneIdAreEqual) {
  ChatWallpaper a = ChatWallpaper::named("ink");
  a.light = {1, 2};
  EXPECT_EQ(a, ChatWallpaper::named("ink"));
  EXPECT_NE(a, ChatWallpaper::named("sky"));
}

TEST(ChatWallpaperCatalogue, TintOfTheOwnBubbles) {
  for (const ChatWallpaper* w :
       {static_cast<const ChatWallpaper*>(nullptr), &ChatWallpaper::named("none")})
    for (bool dark : {false, true}) {
      const QColor c = ChatWallpaper::tint(w, dark);
      EXPECT_NEAR(c.alphaF(), 0.15, 0.005);
      EXPECT_EQ(c.rgb() & 0xFFFFFF, 0x007AFFu);
    }
  const ChatWallpaper& sky = ChatWallpaper::named("sky");
  EXPECT_EQ(ChatWallpaper::tint(&sky, false), QColor(0xC4, 0xDD, 0xFA));
  EXPECT_EQ(ChatWallpaper::tint(&sky, true), QColor(0x0B, 0x2A, 0x47));
  EXPECT_EQ(ChatWallpaper::tint(&ChatWallpaper::named("ink"), false), QColor(0xD9, 0xEB, 0xFF));
}

TEST_F(ChatWallpaperChoiceTest, ChatChoiceFallsBackToTheDefault) {
  EXPECT_EQ(ChatWallpaper::resolved(settings, chat), "none");
  ChatWallpaper::setDefaultId(settings, "paper");
  EXPECT_EQ(ChatWallpaper::resolved(settings, chat), "paper");
  ChatWallpaper::setChosen(settings, QString("ink"), chat);
  EXPECT_EQ(ChatWallpaper::chosen(settings, chat), "ink");
  EXPECT_EQ(ChatWallpaper::resolved(settings, chat), "ink");
  // "Same as Default": the entry goes, the (now empty) map stays.
  ChatWallpaper::setChosen(settings, std::nullopt, chat);
  EXPECT_FALSE(ChatWallpaper::chosen(settings, chat));
  EXPECT_TRUE(settings.contains(app::stored::kChatWallpaperByChat.key));
  EXPECT_TRUE(settings.value(app::stored::kChatWallpaperByChat.key).toMap().isEmpty());
  EXPECT_EQ(ChatWallpaper::resolved(settings, chat), "paper");
  ChatWallpaper::setChosen(settings, std::nullopt, chat);  // twice: written back again
  EXPECT_TRUE(settings.contains(app::stored::kChatWallpaperByChat.key));
}

TEST_F(ChatWallpaperChoiceTest, AMapOfAnotherShapeReadsAsEmptyAndIsReplaced) {
  struct Case {
    const char* what;
    QVariant value;
  };
  for (const Case& c :
       {Case{"a number", QVariant(5)}, Case{"a map with a number", QVariantMap{{"X", 5}}},
        Case{"a list", QVariantList{QString("ink")}}}) {
    SCOPED_TRACE(c.what);
    settings.setValue(app::stored::kChatWallpaperByChat.name(), c.value);
    EXPECT_FALSE(ChatWallpaper::chosen(settings, chat));
    ChatWallpaper::setChosen(settings, QString("mint"), chat);
    const QVariantMap map = settings.value(app::stored::kChatWallpaperByChat.key).toMap();
    EXPECT_EQ(map, (QVariantMap{{chat, QString("mint")}}));
  }
  settings.setValue(app::stored::kChatWallpaper.name(), 7);
  EXPECT_EQ(ChatWallpaper::defaultId(settings), "none");
}

TEST(WallpaperDots, GridFromTheTopLeft) {
  EXPECT_TRUE(wallpaperDots(10, 10).empty());
  EXPECT_EQ(wallpaperDots(12, 12), (std::vector<QPointF>{{11, 11}}));
  EXPECT_EQ(wallpaperDots(40, 34), (std::vector<QPointF>{{11, 11}, {33, 11}, {22, 33}}));
  EXPECT_EQ(wallpaperDots(45, 34), (std::vector<QPointF>{{11, 11}, {33, 11}, {22, 33}, {44, 33}}));
  EXPECT_EQ(wallpaperDots(800, 1000).size(), 1620u);
}

}  // namespace
}  // namespace kandro::library
