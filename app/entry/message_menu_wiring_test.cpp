// The message menu, the reaction chips and a double click on a row of the
// open chat, driven with the mouse through the root window against the
// in-process loopback service, with a bare client on the other side: what
// Alice does to Bob's message reaches Bob. One process per scenario, as the
// other scenario programs run.
#include <QAbstractItemModel>
#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/client/kandro_client.h"
#include "app/entry/app_wiring_fixture.h"
#include "app/state/app_view_model.h"
#include "app/store/quoted_message_payload.h"

using kandro::entry::testing::Heard;
using kandro::entry::testing::kWaitMs;
using kandro::entry::testing::Launch;

namespace {

struct HeardReaction {
  std::string messageId;
  std::string emoji;
  bool remove = false;
};

const char* const kThumbs = "\U0001F44D";

// An item of the window's visual tree by a name that may hold emoji (the
// harness looks names up as Latin-1), popups included.
QQuickItem* findNamed(QQuickWindow& window, const QString& name) {
  std::vector<QQuickItem*> open{window.contentItem()};
  while (open.front()->parentItem()) open.front() = open.front()->parentItem();
  while (!open.empty()) {
    QQuickItem* item = open.back();
    open.pop_back();
    if (item->objectName() == name && item->isVisible()) return item;
    for (QQuickItem* child : item->childItems()) open.push_back(child);
  }
  return nullptr;
}
const char* const kHeart = "\u2764\uFE0F";

}  // namespace

class MessageMenuWiringTest : public QObject, protected kandro::entry::testing::AppWiringHarness {
  Q_OBJECT

 private slots:
  void initTestCase() { startAppService(played_); }
  void cleanupTestCase() { stopService(); }
  void cleanup() { dumpActivityIfFailed(); }

  void reactionsFromThePaletteTheChipAndADoubleClick();
  void aQuoteReachesThePeerAndDeleteRemovesTheMessage();

 private:
  // Alice signed in, Bob's bare client, and the chat Bob started by writing
  // "hello alice" (wire id "m-1") to Alice, opened on her screen (`row`
  // null when any step failed).
  struct Scene : SignedInPair {
    QQuickItem* detail = nullptr;
    QQuickItem* row = nullptr;
  };
  Scene openChatFromPeer();
  // Opens the menu of `row` with a secondary click on its bubble.
  void openMenu(QQuickItem* row);

  Account alice_;
  Account bob_;
  Heard<HeardReaction> reactions_;
  Heard<std::string> texts_;

  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played_ =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
};

MessageMenuWiringTest::Scene MessageMenuWiringTest::openChatFromPeer() {
  SignedInPair pair = signInWithPeer(alice_, bob_);
  Scene scene{std::move(pair)};
  if (!scene.peer) return scene;
  Launch& launch = *scene.launch;
  scene.peer->setOnMessageEvent([this](const kandro::app::MessageEventPayload& p) {
    if (p.kind == "reaction" && p.body.reaction) {
      reactions_.add({p.body.reaction->messageId, p.body.reaction->emoji,
                      p.body.reaction->remove.value_or(false)});
    }
  });
  scene.peer->setOnMessage(
      [this](const QString&, const QString&, const QString&, const QString& body, int64_t,
             const std::optional<QString>&) { texts_.add(body.toStdString()); });

  scene.detail = openChatWrittenBy(launch, *scene.peer, alice_, "hello alice");
  if (!scene.detail) return scene;
  auto* rows = scene.detail->property("listModel").value<QAbstractItemModel*>();
  if (!rows || !QTest::qWaitFor([&] { return rows->rowCount() == 1; }, kWaitMs)) return scene;
  const QString rowId = rows->index(0, 0).data(rows->roleNames().key("rowId")).toString();
  const QByteArray messageName = ("chatDetail.message." + rowId.toUpper()).toUtf8();
  (void)QTest::qWaitFor(
      [&] { return (scene.row = launch.find<QQuickItem>(messageName.constData())) != nullptr; },
      kWaitMs);
  return scene;
}

void MessageMenuWiringTest::openMenu(QQuickItem* row) {
  QQuickItem* bubble = nullptr;
  for (QQuickItem* item : row->findChildren<QQuickItem*>()) {
    if (item->objectName() == QLatin1String("message.bubble")) bubble = item;
  }
  QVERIFY(bubble);
  QVERIFY(QQuickTest::qWaitForPolish(bubble->window()));
  const QPointF at = bubble->mapToScene(QPointF(6, 6));
  QTest::mouseClick(bubble->window(), Qt::RightButton, {}, at.toPoint());
}

void MessageMenuWiringTest::reactionsFromThePaletteTheChipAndADoubleClick() {
  Scene scene = openChatFromPeer();
  QVERIFY(scene.row);
  Launch& launch = *scene.launch;

  // The palette's thumbs-up reaches Bob as Alice's reaction to his message.
  openMenu(scene.row);
  const QString thumbsName = QStringLiteral("message.palette.") + QString::fromUtf8(kThumbs);
  QTRY_VERIFY(findNamed(launch.window(), thumbsName));
  saveScreenshotIfAsked(launch);
  click(findNamed(launch.window(), thumbsName));
  QTRY_COMPARE_WITH_TIMEOUT(reactions_.size(), std::size_t{1}, kWaitMs);
  QCOMPARE(reactions_.all()[0].messageId, std::string("m-1"));
  QCOMPARE(reactions_.all()[0].emoji, std::string(kThumbs));
  QVERIFY(!reactions_.all()[0].remove);

  // Her own chip shows; tapping it takes the reaction back.
  const QString chipName = QStringLiteral("reactionChip.") + QString::fromUtf8(kThumbs);
  QTRY_VERIFY_WITH_TIMEOUT(findNamed(launch.window(), chipName), kWaitMs);
  saveScreenshotIfAsked(launch);
  click(findNamed(launch.window(), chipName));
  QTRY_COMPARE_WITH_TIMEOUT(reactions_.size(), std::size_t{2}, kWaitMs);
  QCOMPARE(reactions_.all()[1].emoji, std::string(kThumbs));
  QVERIFY(reactions_.all()[1].remove);
  QTRY_VERIFY_WITH_TIMEOUT(!findNamed(launch.window(), chipName), kWaitMs);

  // A double click reacts with the default reaction, a heart while none is
  // stored.
  QVERIFY(QQuickTest::qWaitForPolish(scene.row->window()));
  const QPoint at = scene.row->mapToScene(QPointF(scene.row->width() / 2, 6)).toPoint();
  QTest::mouseDClick(scene.row->window(), Qt::LeftButton, {}, at);
  QTRY_COMPARE_WITH_TIMEOUT(reactions_.size(), std::size_t{3}, kWaitMs);
  QCOMPARE(reactions_.all()[2].emoji, std::string(kHeart));
  QVERIFY(!reactions_.all()[2].remove);
  closePeer(*scene.peer);
}

void MessageMenuWiringTest::aQuoteReachesThePeerAndDeleteRemovesTheMessage() {
  Scene scene = openChatFromPeer();
  QVERIFY(scene.row);
  Launch& launch = *scene.launch;
  auto* rows = scene.detail->property("listModel").value<QAbstractItemModel*>();

  // Quote waits above the composer and goes out with the next message.
  openMenu(scene.row);
  QTRY_VERIFY(launch.find<QQuickItem>("message.menu.quote"));
  click(launch.find<QQuickItem>("message.menu.quote"));
  QTRY_VERIFY(launch.find<QQuickItem>("chatDetail.quoteBar")->isVisible());
  saveScreenshotIfAsked(launch);
  auto* chatVM = scene.detail->property("chatViewModel").value<QObject*>();
  QVERIFY(chatVM);
  QVERIFY(QMetaObject::invokeMethod(chatVM, "setInputText", Q_ARG(QString, QString("agreed"))));
  QVERIFY(QMetaObject::invokeMethod(chatVM, "sendComposedMessage"));
  // Bob's own first message may come back to him as well: the quoting one
  // is the one that holds Alice's words.
  const auto quoting = [&]() -> std::optional<std::string> {
    for (const std::string& text : texts_.all()) {
      if (text.find("agreed") != std::string::npos) return text;
    }
    return std::nullopt;
  };
  QTRY_VERIFY_WITH_TIMEOUT(quoting().has_value(), kWaitMs);
  const auto parsed = kandro::store::QuotedMessagePayload::parse(*quoting());
  QCOMPARE(parsed.text, std::string("agreed"));
  QVERIFY(parsed.items && parsed.items->size() == 1);
  QCOMPARE(parsed.items->front().messageId, std::string("m-1"));
  QCOMPARE(parsed.items->front().senderId, bob_.user.toStdString());
  QCOMPARE(parsed.items->front().text, std::string("hello alice"));
  QTRY_VERIFY(!launch.find<QQuickItem>("chatDetail.quoteBar")->isVisible());
  QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), 2, kWaitMs);

  // Delete in Bob's message's menu asks for the scope; "Delete for Me"
  // removes it from the list.
  openMenu(scene.row);
  QTRY_VERIFY(launch.find<QQuickItem>("message.menu.delete"));
  click(launch.find<QQuickItem>("message.menu.delete"));
  QTRY_VERIFY(launch.find<QQuickItem>("chatDetail.deleteMessages.forMe"));
  click(launch.find<QQuickItem>("chatDetail.deleteMessages.forMe"));
  QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), 1, kWaitMs);
  const QVariantMap left = rows->index(0, 0).data(rows->roleNames().key("message")).toMap();
  QCOMPARE(left.value("body").toString(), QString("agreed"));
  closePeer(*scene.peer);
}

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(argc, argv, [](int argc, char** argv) {
    MessageMenuWiringTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "message_menu_wiring_test.moc"
