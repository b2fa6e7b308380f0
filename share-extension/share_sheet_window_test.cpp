// The share sheet as a window: what it shows and what closing it means.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "share-extension/share_sheet.h"

namespace kandro::share {
namespace {

struct LoadedSheet {
  std::unique_ptr<QQmlApplicationEngine> engine;
  QQuickWindow* window = nullptr;

  QQuickItem* item(const char* name) const { return window->findChild<QQuickItem*>(name); }
  // A list's rows are children of its content item, not of the window.
  QQuickItem* shown(const char* name) const { return shownBelow(window->contentItem(), name); }

 private:
  static QQuickItem* shownBelow(QQuickItem* item, const char* name) {
    if (item->objectName() == QLatin1String(name)) return item;
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* found = shownBelow(child, name)) return found;
    }
    return nullptr;
  }
};

LoadedSheet load(ShareSheet& sheet) {
  LoadedSheet out;
  out.engine = std::make_unique<QQmlApplicationEngine>();
  out.engine->setInitialProperties({{QStringLiteral("sheet"), QVariant::fromValue(&sheet)}});
  out.engine->load(QUrl(QStringLiteral("qrc:/kandro-share/ShareSheet.qml")));
  if (!out.engine->rootObjects().isEmpty()) {
    out.window = qobject_cast<QQuickWindow*>(out.engine->rootObjects().first());
  }
  return out;
}

TEST(ShareSheetWindowTest, ClosingTheWindowOrCancelEndsWithoutAPick) {
  enum class How { CloseWindow, CancelButton };
  for (How how : {How::CloseWindow, How::CancelButton}) {
    SCOPED_TRACE(how == How::CloseWindow ? "close window" : "cancel button");
    ShareSheet sheet(std::vector<ShareOutbox::Target>{{"bob", "Bob"}});
    QSignalSpy cancelled(&sheet, &ShareSheet::cancelled);
    QSignalSpy picked(&sheet, &ShareSheet::picked);
    LoadedSheet loaded = load(sheet);
    ASSERT_NE(loaded.window, nullptr);
    if (how == How::CloseWindow) {
      loaded.window->close();
    } else {
      QQuickItem* cancel = loaded.item("share.cancel");
      ASSERT_NE(cancel, nullptr);
      ASSERT_TRUE(QMetaObject::invokeMethod(cancel, "clicked"));
    }
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(picked.count(), 0);
  }
}

TEST(ShareSheetWindowTest, ShowsTheChatsOrThatThereAreNone) {
  ShareSheet none(std::vector<ShareOutbox::Target>{});
  LoadedSheet empty = load(none);
  ASSERT_NE(empty.window, nullptr);
  ASSERT_NE(empty.item("share.noChats"), nullptr);
  EXPECT_TRUE(empty.item("share.noChats")->isVisible());
  EXPECT_FALSE(empty.item("share.list")->isVisible());
  EXPECT_FALSE(empty.item("share.search")->isVisible());

  ShareSheet some({{"bob", "Bob"}, {"carol", "Carol"}});
  LoadedSheet listed = load(some);
  ASSERT_NE(listed.window, nullptr);
  EXPECT_FALSE(listed.item("share.noChats")->isVisible());
  EXPECT_TRUE(listed.item("share.list")->isVisible());
  // A row for each chat, named after its peer and titled with the chat's title.
  ASSERT_TRUE(QTest::qWaitFor([&] { return listed.shown("share.row.carol") != nullptr; }));
  EXPECT_EQ(listed.shown("share.row.bob")->property("text").toString(), QStringLiteral("Bob"));
  EXPECT_EQ(listed.shown("share.row.carol")->property("text").toString(), QStringLiteral("Carol"));
}

// A share that failed after the pick shows why, in place of "Preparing…",
// until the user closes the sheet, which no longer offers to cancel.
TEST(ShareSheetWindowTest, AFailedShareShowsWhyUntilClosed) {
  ShareSheet sheet(std::vector<ShareOutbox::Target>{{"bob", "Bob"}});
  QSignalSpy cancelled(&sheet, &ShareSheet::cancelled);
  LoadedSheet loaded = load(sheet);
  ASSERT_NE(loaded.window, nullptr);
  QQuickItem* failure = loaded.item("share.failure");
  ASSERT_NE(failure, nullptr);
  EXPECT_FALSE(failure->isVisible());
  sheet.pick("bob");
  sheet.fail("The text is too long to send.");
  EXPECT_TRUE(failure->isVisible());
  EXPECT_EQ(loaded.item("share.failureText")->property("text").toString(),
            QStringLiteral("The text is too long to send."));
  EXPECT_FALSE(loaded.item("share.list")->isVisible());
  QQuickItem* close = loaded.item("share.cancel");
  EXPECT_EQ(close->property("text").toString(), QStringLiteral("Close"));
  ASSERT_TRUE(QMetaObject::invokeMethod(close, "clicked"));
  EXPECT_EQ(cancelled.count(), 1);
}

}  // namespace
}  // namespace kandro::share

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
