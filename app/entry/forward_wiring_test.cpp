// Selections and forwards in the open chat, driven through the root window
// against the in-process loopback service, with a bare client on the other
// side: messages selected out of order are copied oldest first, and three
// messages forwarded to a group arrive there as one batch, which the app's
// own copy shows as one card. One process per scenario, as the other
// scenario programs run.
#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <set>
#include <vector>

#include "app/chat/messages/message_list_model.h"
#include "app/client/kandro_client.h"
#include "app/entry/app_wiring_fixture.h"
#include "app/store/forwarded_message_payload.h"

using kandro::entry::testing::Heard;
using kandro::entry::testing::kWaitMs;
using kandro::entry::testing::Launch;

namespace {

struct HeardGroupText {
  std::string room;
  std::string sender;
  std::string text;
};

}  // namespace

class ForwardWiringTest : public QObject, protected kandro::entry::testing::AppWiringHarness {
  Q_OBJECT

 private slots:
  void initTestCase() { startAppService(played_, {"groups"}); }
  void cleanupTestCase() { stopService(); }
  void cleanup() { dumpActivityIfFailed(); }

  void threeMessagesSelectedOutOfOrderAreCopiedOldestFirst();
  void threeMessagesForwardedToAGroupArriveAsOneBatch();

 private:
  // Alice signed in, Bob's bare client, and the chat in which Bob wrote
  // "first", "second" and "third" to Alice, open on her screen (`detail`
  // null when a step failed).
  struct Scene : SignedInPair {
    QQuickItem* detail = nullptr;
    QAbstractItemModel* rows = nullptr;
    QObject* screen = nullptr;
  };
  Scene threeFromPeer();
  // Selects the rows 2, 0 and 1 of the open chat, in that order.
  static void selectOutOfOrder(const Scene& scene);

  Account alice_;
  Account bob_;
  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played_ =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
};

ForwardWiringTest::Scene ForwardWiringTest::threeFromPeer() {
  SignedInPair pair = signInWithPeer(alice_, bob_);
  Scene scene{std::move(pair)};
  if (!scene.peer) return scene;
  QQuickItem* detail = openChatWrittenBy(*scene.launch, *scene.peer, alice_, "first");
  if (!detail) return scene;
  const std::string alice = alice_.user.toStdString();
  std::string second = "m-2", third = "m-3";
  if (!scene.peer->sendTextMessage(alice, "second", second)) return scene;
  if (!scene.peer->sendTextMessage(alice, "third", third)) return scene;
  auto* rows = detail->property("listModel").value<QAbstractItemModel*>();
  if (!rows || !QTest::qWaitFor([&] { return rows->rowCount() == 3; }, kWaitMs)) return scene;
  scene.rows = rows;
  scene.screen = detail->property("screenState").value<QObject*>();
  if (scene.screen) scene.detail = detail;
  return scene;
}

void ForwardWiringTest::selectOutOfOrder(const Scene& scene) {
  const int rowIdRole = scene.rows->roleNames().key("rowId");
  auto idAt = [&](int row) { return scene.rows->index(row, 0).data(rowIdRole).toString(); };
  QMetaObject::invokeMethod(scene.screen, "selectMessage", Q_ARG(QString, idAt(2)));
  QMetaObject::invokeMethod(scene.screen, "toggleSelection", Q_ARG(QString, idAt(0)));
  QMetaObject::invokeMethod(scene.screen, "toggleSelection", Q_ARG(QString, idAt(1)));
  QTRY_COMPARE(scene.screen->property("selectedMessageIds").toStringList().size(), 3);
}

void ForwardWiringTest::threeMessagesSelectedOutOfOrderAreCopiedOldestFirst() {
  Scene scene = threeFromPeer();
  QVERIFY(scene.detail);
  Launch& launch = *scene.launch;
  QGuiApplication::clipboard()->setText("before");
  selectOutOfOrder(scene);
  auto* copy = launch.find<QQuickItem>("chatDetail.selection.copy");
  QVERIFY(copy);
  saveScreenshotIfAsked(launch);
  click(copy);
  QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString("first\nsecond\nthird"));
  QTRY_VERIFY(!scene.screen->property("isSelecting").toBool());
  closePeer(*scene.peer);
}

void ForwardWiringTest::threeMessagesForwardedToAGroupArriveAsOneBatch() {
  Scene scene = threeFromPeer();
  QVERIFY(scene.detail);
  Launch& launch = *scene.launch;
  const std::string room = createRoom(*scene.peer, "group", "Team", {alice_.user.toStdString()});
  QVERIFY(!room.empty());
  // Group answers came to the harness until now; the texts come here.
  // Shared with the client's callback, which may outlive a failed check.
  auto heardPtr = std::make_shared<Heard<HeardGroupText>>();
  Heard<HeardGroupText>& heard = *heardPtr;
  scene.peer->setOnGroup([heardPtr](const kandro::app::GroupNotice& n) {
    // A member's text: an event of no kind.
    const auto text = n.text ? n.text : n.body;
    if (n.type == "event" && n.kind.value_or("").empty() && n.room && text) {
      heardPtr->add({*n.room, n.sender.value_or(""), *text});
    }
  });
  QTRY_COMPARE_WITH_TIMEOUT(launch.app().chats().size(), 2, kWaitMs);

  // Out of order in the selection, oldest first on the wire.
  selectOutOfOrder(scene);
  click(launch.find<QQuickItem>("chatDetail.selection.forward"));
  const QByteArray target = ("forwardMessage.chat." + room).c_str();
  QTRY_VERIFY_WITH_TIMEOUT(launch.find<QQuickItem>(target.constData()), kWaitMs);
  saveScreenshotIfAsked(launch);
  click(launch.find<QQuickItem>(target.constData()));
  QTRY_VERIFY(!launch.find("forwardMessage.sheet"));

  QTRY_COMPARE_WITH_TIMEOUT(heard.size(), std::size_t{3}, kWaitMs);
  std::set<std::string> batches;
  std::vector<std::string> texts;
  for (const HeardGroupText& h : heard.all()) {
    QCOMPARE(h.room, room);
    const auto unwrapped = kandro::store::ForwardedMessagePayload::unwrap(h.text);
    QVERIFY2(unwrapped.forward, h.text.c_str());
    QCOMPARE(unwrapped.forward->originalSenderId, bob_.user.toStdString());
    QVERIFY(unwrapped.forward->batchId && unwrapped.forward->originalTs);
    batches.insert(*unwrapped.forward->batchId);
    texts.push_back(unwrapped.text);
  }
  QCOMPARE(batches.size(), std::size_t{1});
  QCOMPARE(texts, (std::vector<std::string>{"first", "second", "third"}));

  // Alice's own copies in the group are one entry, the batch card.
  QString roomChatId;
  for (const auto& chat : launch.app().chats()) {
    if (chat.kind == QLatin1String("group")) roomChatId = chat.id;
  }
  QVERIFY(!roomChatId.isEmpty());
  kandro::chat::MessageListModel groupRows;
  groupRows.setSelfId(alice_.user);
  groupRows.setChatId(roomChatId);
  // The group's notices ("created", "added") stand as lines of their own.
  const auto batchCard = [&]() -> QVariantMap {
    for (int row = 0; row < groupRows.count(); ++row) {
      const QModelIndex at = groupRows.index(row);
      if (groupRows.data(at, kandro::chat::MessageListModel::EntryKindRole).toString() ==
          QLatin1String("forwardBatch")) {
        return groupRows.data(at, kandro::chat::MessageListModel::BatchRole).toMap();
      }
    }
    return {};
  };
  QTRY_VERIFY_WITH_TIMEOUT(!batchCard().isEmpty(), kWaitMs);
  const QVariantMap card = batchCard();
  QCOMPARE(card.value("rows").toList().size(), 3);
  QVERIFY(card.value("isOutgoing").toBool());
  for (int row = 0; row < groupRows.count(); ++row) {
    const QString kind =
        groupRows.data(groupRows.index(row), kandro::chat::MessageListModel::KindRole).toString();
    const bool batch =
        groupRows.data(groupRows.index(row), kandro::chat::MessageListModel::EntryKindRole)
            .toString() == QLatin1String("forwardBatch");
    QVERIFY2(batch || kind == QLatin1String("system"), qPrintable(kind));
  }
  closePeer(*scene.peer);
}

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(argc, argv, [](int argc, char** argv) {
    ForwardWiringTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "forward_wiring_test.moc"
