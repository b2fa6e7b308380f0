// The message menu, the reaction chips, a double click on a row of the open
// chat and the not-sent dialog, driven with the mouse through the root window
// against the in-process loopback service, with a bare client on the other
// side: what Alice does to Bob's message reaches Bob, and a message the
// service refused once reaches him when she sends it again. One process per
// scenario, as the other scenario programs run.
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

#include "app/chat/chat_view_model.h"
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
  void aMessageRefusedOnceIsResentFromTheNotSentDialog();

 private:
  // Alice signed in, Bob's bare client, and the chat Bob started by writing
  // "hello alice" (wire id "m-1") to Alice, opened on her screen (`row`
  // null when any step failed).
  struct Scene : SignedInPair {
    QQuickItem* detail = nullptr;
    QQuickItem* row = nullptr;
  };
  // With `encrypted`, Bob writes once both sides' keys can be used.
  Scene openChatFromPeer(bool encrypted = false);

  Account alice_;
  Account bob_;
  Heard<HeardReaction> reactions_;
  Heard<std::string> texts_;
  // Bob's received messages by wire id, as "id text".
  Heard<std::string> received_;

  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played_ =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
};

MessageMenuWiringTest::Scene MessageMenuWiringTest::openChatFromPeer(bool encrypted) {
  SignedInPair pair = signInWithPeer(alice_, bob_);
  Scene scene{std::move(pair)};
  if (!scene.peer) return scene;
  if (encrypted) {
    const auto ready = [&] {
      auto* chatVM = scene.launch->models().chatViewModel();
      const auto app = chatVM && chatVM->session().client()
                           ? chatVM->session().client()->kandroClient()
                           : nullptr;
      return app && keysReady(*app) && keysReady(*scene.peer);
    };
    if (!QTest::qWaitFor(ready, kWaitMs)) return scene;
  }
  Launch& launch = *scene.launch;
  scene.peer->handlers().setOnMessageEvent([this](const kandro::app::MessageEventPayload& p) {
    if (p.kind == "reaction" && p.body.reaction) {
      reactions_.add({p.body.reaction->messageId, p.body.reaction->emoji,
                      p.body.reaction->remove.value_or(false)});
    }
  });
  scene.peer->handlers().setOnMessage(
      [this](const std::string&, const std::string&, const std::string& id, const std::string& body,
             int64_t, const std::vector<kandro::store::TextEntity>&) {
        texts_.add(body);
        received_.add(id + " " + body);
      });

  scene.detail = openChatWrittenBy(launch, *scene.peer, alice_, "hello alice");
  if (!scene.detail) return scene;
  auto* rows = scene.detail->property("listModel").value<QAbstractItemModel*>();
  // With encryption on, the message may first stand as a row waiting for its
  // keys, which the message then replaces under a row id of its own.
  const auto shown = [&] {
    return rows->rowCount() == 1 && rows->index(0, 0)
                                            .data(rows->roleNames().key("message"))
                                            .toMap()
                                            .value("body")
                                            .toString() == QLatin1String("hello alice");
  };
  if (!rows || !QTest::qWaitFor(shown, kWaitMs)) return scene;
  scene.row = rowItem(launch, *rows, 0);
  return scene;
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
  QVERIFY(QMetaObject::invokeMethod(chatVM->property("composer").value<QObject*>(), "setInputText",
                                    Q_ARG(QString, QString("agreed"))));
  QVERIFY(QMetaObject::invokeMethod(chatVM->property("composer").value<QObject*>(),
                                    "sendComposedMessage"));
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

void MessageMenuWiringTest::aMessageRefusedOnceIsResentFromTheNotSentDialog() {
  // The clients start as the program's do, so the refusal reaches the app.
  turnOnEncryptionForEveryClient();
  Scene scene = openChatFromPeer(true);
  QVERIFY(scene.row);
  Launch& launch = *scene.launch;
  auto* rows = scene.detail->property("listModel").value<QAbstractItemModel*>();
  auto* chatVM = scene.detail->property("chatViewModel").value<QObject*>();
  QVERIFY(chatVM);
  const auto message = [&] {
    return rows->index(1, 0).data(rows->roleNames().key("message")).toMap();
  };
  // What Bob got of Alice's message (his own may come back to him too).
  std::string wire;
  const auto gotByBob = [&] {
    std::vector<std::string> got;
    for (const std::string& line : received_.all()) {
      if (!wire.empty() && line.rfind(wire + " ", 0) == 0) got.push_back(line);
    }
    return got;
  };

  // The service refuses Alice's next message: her row shows the not-sent
  // mark, the menu offers Resend, and Bob gets nothing.
  auto& controls = service_->core().controls();
  controls.refuseMessagesOf(alice_.user.toStdString(), "too big");
  QVERIFY(QMetaObject::invokeMethod(chatVM->property("composer").value<QObject*>(), "setInputText",
                                    Q_ARG(QString, QString("are you there?"))));
  QVERIFY(QMetaObject::invokeMethod(chatVM->property("composer").value<QObject*>(),
                                    "sendComposedMessage"));
  QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), 2, kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(message().value("deliveryMark").toString(), QString("notSent"),
                            kWaitMs);
  controls.refuseMessagesOf(alice_.user.toStdString(), "");
  wire = message().value("wireId").toString().toStdString();
  QVERIFY(!wire.empty());
  QQuickItem* own = rowItem(launch, *rows, 1);
  QVERIFY(own);
  openMenu(own);
  QTRY_VERIFY(findNamed(launch.window(), "message.resend"));
  QTest::keyClick(&launch.window(), Qt::Key_Escape);
  QTRY_VERIFY(!findNamed(launch.window(), "message.resend"));
  QVERIFY(gotByBob().empty());

  // A tap on the mark explains the failure and offers Resend, Delete and
  // Cancel.
  QQuickItem* target = nullptr;
  for (QQuickItem* item : own->findChildren<QQuickItem*>()) {
    if (item->objectName() == QLatin1String("message.notSentTarget") && item->isEnabled()) {
      target = item;
    }
  }
  click(target);
  QQuickItem* text = nullptr;
  QTRY_VERIFY((text = findNamed(launch.window(), "message.notSentText")));
  QCOMPARE(text->property("text").toString(), QString("The message could not be sent. Try again."));
  for (const char* button : {"message.resend", "message.delete", "message.cancel"}) {
    QVERIFY2(findNamed(launch.window(), button), button);
  }
  QCOMPARE(findNamed(launch.window(), "message.resend")->property("text").toString(),
           QString("Resend"));
  saveScreenshotIfAsked(launch);

  // Resend sends it again under its wire id: Bob gets it once, and his
  // receipt turns the mark to delivered.
  click(findNamed(launch.window(), "message.resend"));
  QTRY_COMPARE_WITH_TIMEOUT(gotByBob().size(), std::size_t{1}, kWaitMs);
  QCOMPARE(gotByBob().front(), wire + " are you there?");
  std::string to = alice_.user.toStdString(), delivered = "delivered";
  QVERIFY(scene.peer->messages().sendReceipt(to, wire, delivered));
  QTRY_COMPARE_WITH_TIMEOUT(message().value("deliveryMark").toString(), QString("delivered"),
                            kWaitMs);
  QVERIFY(!message().value("sendFailure").isValid() ||
          message().value("sendFailure").toString().isEmpty());
  QCOMPARE(rows->rowCount(), 2);
  QCOMPARE(gotByBob().size(), std::size_t{1});
  // Delivered, the menu no longer offers Resend.
  openMenu(rowItem(launch, *rows, 1));
  QTRY_VERIFY(findNamed(launch.window(), "message.menu.copy"));
  QVERIFY(!findNamed(launch.window(), "message.resend"));
  closePeer(*scene.peer);
}

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(argc, argv, [](int argc, char** argv) {
    MessageMenuWiringTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "message_menu_wiring_test.moc"
