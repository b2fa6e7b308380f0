// Selections and forwards in the open chat, driven through the root window
// against the in-process loopback service, with a bare client on the other
// side: messages selected out of order are copied oldest first, and three
// messages forwarded to a group arrive there as one batch, which the app's
// own copy shows as one card; three own messages selected in a group go for
// everyone in one go. One process per scenario, as the other scenario
// programs run.
#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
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
  void aGroupSelectionIsDeletedForEveryoneAtOnce();

 private:
  // Alice signed in, Bob's bare client, and the chat in which Bob wrote
  // "first", "second" and "third" to Alice, open on her screen (`detail`
  // null when a step failed).
  struct Scene : SignedInPair {
    QQuickItem* detail = nullptr;
    QAbstractItemModel* rows = nullptr;
    // The screen state's selection.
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
  if (!scene.peer->messages().sendTextMessage(alice, "second", second)) return scene;
  if (!scene.peer->messages().sendTextMessage(alice, "third", third)) return scene;
  auto* rows = detail->property("listModel").value<QAbstractItemModel*>();
  if (!rows || !QTest::qWaitFor([&] { return rows->rowCount() == 3; }, kWaitMs)) return scene;
  scene.rows = rows;
  auto* screenState = detail->property("screenState").value<QObject*>();
  scene.screen = screenState ? screenState->property("selection").value<QObject*>() : nullptr;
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
  scene.peer->handlers().setOnGroup([heardPtr](const kandro::app::GroupNotice& n) {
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
  groupRows.sources().setStorage(&kandro::entry::testing::scenarioStore());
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

void ForwardWiringTest::aGroupSelectionIsDeletedForEveryoneAtOnce() {
  SignedInPair pair = signInWithPeer(alice_, bob_);
  QVERIFY(pair.peer);
  Launch& launch = *pair.launch;
  closeEncryptionNotice(launch);
  const std::string room = createRoom(*pair.peer, "group", "Crew", {alice_.user.toStdString()});
  QVERIFY(!room.empty());
  auto deletedPtr = std::make_shared<Heard<std::string>>();
  Heard<std::string>& deleted = *deletedPtr;
  pair.peer->handlers().setOnGroup([deletedPtr, room](const kandro::app::GroupNotice& n) {
    if (n.type != "event" || n.kind.value_or("") != "delete" || n.room.value_or("") != room) return;
    const auto body = nlohmann::json::parse(n.body.value_or(""), nullptr, false);
    if (body.is_object() && body.contains("delete") && body["delete"].is_object()) {
      deletedPtr->add(body["delete"].value("message_id", ""));
    }
  });
  QTRY_COMPARE_WITH_TIMEOUT(launch.app().chats().size(), 1, kWaitMs);
  const QByteArray rowName = ("chat.list.row." + launch.app().chats().front().id).toUtf8();
  QTRY_VERIFY_WITH_TIMEOUT(launch.find<QQuickItem>(rowName.constData()), kWaitMs);
  QAbstractItemModel* rows = nullptr;
  openChat(launch, rowName, &rows);
  QVERIFY(rows);
  auto* screen = launch.find<QQuickItem>("chatDetail")->property("screenState").value<QObject*>();
  auto* chatVM = launch.find<QQuickItem>("chatDetail")->property("chatViewModel").value<QObject*>();
  QVERIFY(screen && chatVM);
  auto* composer = screen->property("composer").value<QObject*>();
  QVERIFY(composer);

  // Alice writes three messages; each is on the service (has its wire id)
  // before the next.
  const int messageRole = rows->roleNames().key("message");
  const int rowIdRole = rows->roleNames().key("rowId");
  const auto own = [&] {
    std::vector<std::pair<QString, std::string>> out;  // row id, wire id
    for (int i = 0; i < rows->rowCount(); ++i) {
      const QVariantMap m = rows->index(i, 0).data(messageRole).toMap();
      if (m.value("isOutgoing").toBool() && !m.value("wireId").toString().isEmpty()) {
        out.emplace_back(rows->index(i, 0).data(rowIdRole).toString(),
                         m.value("wireId").toString().toStdString());
      }
    }
    return out;
  };
  for (const char* text : {"one", "two", "three"}) {
    const std::size_t before = own().size();
    QMetaObject::invokeMethod(chatVM->property("composer").value<QObject*>(), "setInputText",
                              Q_ARG(QString, QString(text)));
    QMetaObject::invokeMethod(composer, "sendFromComposer");
    QTRY_COMPARE_WITH_TIMEOUT(own().size(), before + 1, kWaitMs);
  }
  const auto sent = own();

  // Selected out of order; all are hers, so "Delete for Everyone" is offered.
  auto* selection = screen->property("selection").value<QObject*>();
  QVERIFY(selection);
  QMetaObject::invokeMethod(selection, "selectMessage", Q_ARG(QString, sent[1].first));
  QMetaObject::invokeMethod(selection, "toggleSelection", Q_ARG(QString, sent[2].first));
  QMetaObject::invokeMethod(selection, "toggleSelection", Q_ARG(QString, sent[0].first));
  QTRY_COMPARE(selection->property("selectedMessageIds").toStringList().size(), 3);
  shoot(launch, "selection-bar-group");
  click(launch.find<QQuickItem>("chatDetail.selection.delete"));
  QTRY_VERIFY(launch.find<QQuickItem>("chatDetail.deleteMessages.forEveryone"));
  shoot(launch, "delete-dialog-group");
  QTRY_VERIFY(launch.find<QQuickItem>("chatDetail.deleteMessages.forEveryone"));
  auto* everyone = launch.find<QQuickItem>("chatDetail.deleteMessages.forEveryone");
  QTRY_VERIFY(everyone->isVisible());
  click(everyone);

  // Bob hears each of the three deleted, and they leave Alice's screen.
  QTRY_COMPARE_WITH_TIMEOUT(deleted.size(), std::size_t{3}, kWaitMs);
  std::vector<std::string> heard = deleted.all();
  std::vector<std::string> wanted;
  for (const auto& [rowId, wire] : sent) wanted.push_back(wire);
  std::sort(heard.begin(), heard.end());
  std::sort(wanted.begin(), wanted.end());
  QCOMPARE(heard, wanted);
  QTRY_VERIFY_WITH_TIMEOUT(own().empty(), kWaitMs);
  QVERIFY(!selection->property("isSelecting").toBool());
  closePeer(*pair.peer);
}

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(argc, argv, [](int argc, char** argv) {
    ForwardWiringTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "forward_wiring_test.moc"
