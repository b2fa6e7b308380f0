// A poll in a channel as the app shows it, driven with the mouse through the
// root window against the in-process loopback service: Bob's bare client
// owns the channel and posts the poll, Alice (the app) subscribes, sees the
// card, votes by clicking an option, and Bob asks the service for the
// counts and finds her vote. One process per scenario, as the other scenario
// programs run.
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

using kandro::entry::testing::kWaitMs;
using kandro::entry::testing::Launch;

class ChannelPollWiringTest : public QObject, protected kandro::entry::testing::AppWiringHarness {
  Q_OBJECT

 private slots:
  void initTestCase() { startAppService(played_, {"groups"}); }
  void cleanupTestCase() { stopService(); }
  void cleanup() { dumpActivityIfFailed(); }

  void aSubscriberVotesOnTheCardAndTheOwnerCountsIt();

 private:
  // The service's vote counts of the post, as its owner asks for them.
  static std::vector<std::int64_t> votesOf(kandro::app::KandroClient& owner,
                                           const std::string& room, const std::string& wire);
  // The text of the item `name` (empty when it is not there).
  static QString textOf(Launch& launch, const char* name);

  Account alice_;
  Account bob_;

  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played_ =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
};

std::vector<std::int64_t> ChannelPollWiringTest::votesOf(kandro::app::KandroClient& owner,
                                                         const std::string& room,
                                                         const std::string& wire) {
  kandro::app::GroupOpPayload ask("reactions", room);
  ask.messageIds = std::vector<std::string>{wire};
  ask.pollIds = std::vector<std::string>{wire};
  const kandro::app::GroupOpPayload answer = groupOpOf(owner, ask);
  if (!answer.reactions) return {};
  for (const auto& entry : *answer.reactions) {
    if (entry.messageId == wire && entry.votes) return *entry.votes;
  }
  return {};
}

QString ChannelPollWiringTest::textOf(Launch& launch, const char* name) {
  auto* item = launch.find<QQuickItem>(name);
  return item ? item->property("text").toString() : QString();
}

void ChannelPollWiringTest::aSubscriberVotesOnTheCardAndTheOwnerCountsIt() {
  SignedInPair pair = signInWithPeer(alice_, bob_);
  QVERIFY(pair.peer);
  Launch& launch = *pair.launch;
  closeEncryptionNotice(launch);
  auto& bob = pair.peer;

  // Bob's channel with Alice as a subscriber shows in her chat list.
  const std::string room = createRoom(*bob, "channel", "Lunch club", {alice_.user.toStdString()});
  QVERIFY(!room.empty());
  QTRY_COMPARE_WITH_TIMEOUT(launch.app().chats().size(), 1, kWaitMs);
  const QByteArray rowName = ("chat.list.row." + launch.app().chats().front().id).toUtf8();
  QTRY_VERIFY_WITH_TIMEOUT(launch.find<QQuickItem>(rowName.constData()), kWaitMs);
  QAbstractItemModel* rows = nullptr;
  openChat(launch, rowName, &rows);
  QVERIFY(rows);

  // Bob posts a poll and votes for the first option himself.
  QVERIFY(bob->sendPollPost(room, "Lunch where?", "", "",
                            R"({"question":"Lunch where?","options":["Deli","Noodles","Park"]})"));
  QQuickItem* noodles = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((noodles = launch.find<QQuickItem>("chatDetail.poll.option.1")),
                           kWaitMs);
  QCOMPARE(textOf(launch, "chatDetail.poll.question"), QString("Lunch where?"));
  const QString wire =
      rows->index(rows->rowCount() - 1, 0).data(rows->roleNames().key("wireId")).toString();
  QVERIFY(!wire.isEmpty());
  QVERIFY(bob->sendVote(room, wire.toStdString(), 0, false));
  QTRY_COMPARE_WITH_TIMEOUT(votesOf(*bob, room, wire.toStdString()),
                            (std::vector<std::int64_t>{1, 0, 0}), kWaitMs);
  // A subscriber sees no results before voting.
  QVERIFY(!launch.find<QQuickItem>("chatDetail.poll.total")->isVisible());
  saveScreenshotIfAsked(launch);

  // Alice clicks "Noodles": the service counts her vote for Bob, and her
  // card shows the counts the service gives, her choice ticked.
  click(noodles);
  QTRY_COMPARE_WITH_TIMEOUT(votesOf(*bob, room, wire.toStdString()),
                            (std::vector<std::int64_t>{1, 1, 0}), kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(textOf(launch, "chatDetail.poll.total"), QString("Votes: 2"), kWaitMs);
  QQuickItem* second = launch.find<QQuickItem>("chatDetail.poll.option.1");
  QTRY_COMPARE(second->findChild<QQuickItem*>("chatDetail.poll.percent")->property("text"),
               QVariant(QString("50%")));
  QCOMPARE(second->findChild<QQuickItem*>("chatDetail.poll.marker")->property("name"),
           QVariant(QString("checkmark.circle.fill")));
  const QVariantMap poll =
      rows->index(rows->rowCount() - 1, 0).data(rows->roleNames().key("poll")).toMap();
  QCOMPARE(poll.value("mine").toList(), QVariantList{1});
  QCOMPARE(poll.value("votes").toList(), (QVariantList{1, 1, 0}));

  // Clicking it again takes the vote back.
  click(launch.find<QQuickItem>("chatDetail.poll.option.1"));
  QTRY_COMPARE_WITH_TIMEOUT(votesOf(*bob, room, wire.toStdString()),
                            (std::vector<std::int64_t>{1, 0, 0}), kWaitMs);
  closePeer(*bob);
}

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(argc, argv, [](int argc, char** argv) {
    ChannelPollWiringTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "channel_poll_wiring_test.moc"
