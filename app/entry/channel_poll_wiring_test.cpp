// A poll and reactions in a channel as the app shows them, driven with the
// mouse through the root window against the in-process loopback service:
// Bob's bare client owns the channel and posts, Alice (the app) subscribes,
// votes on a poll's card or reacts to a post, and Bob asks the service for
// the counts and finds what she did. One process per scenario, as the other
// scenario programs run.
#include <QAbstractItemModel>
#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/chat/reaction_panel.h"
#include "app/client/kandro_client.h"
#include "app/entry/app_wiring_fixture.h"
#include "app/platform/app_paths.h"
#include "app/state/app_view_model.h"

using kandro::entry::testing::kWaitMs;
using kandro::entry::testing::Launch;

namespace {
const char* const kHeart = "\u2764\uFE0F";
const char* const kThumbs = "\U0001F44D";
const char* const kJoy = "\U0001F602";
}  // namespace

class ChannelPollWiringTest : public QObject, protected kandro::entry::testing::AppWiringHarness {
  Q_OBJECT

 private slots:
  void initTestCase() { startAppService(played_, {"groups"}); }
  void cleanupTestCase() { stopService(); }
  void cleanup() { dumpActivityIfFailed(); }

  void aSubscriberVotesOnTheCardAndTheOwnerCountsIt();
  void aFourthReactionOnAPostIsNotSentButTheMenuLearnsIt();

 private:
  // Alice signed in, Bob's bare client, and Bob's channel "Lunch club" with
  // Alice as a subscriber, opened on her screen (`rows` null when any step
  // failed).
  struct ChannelScene : SignedInPair {
    std::string room;
    QAbstractItemModel* rows = nullptr;
  };
  ChannelScene openChannel();
  // The service's reactions and votes of the post (a poll with `poll`), as
  // its owner asks for them.
  static kandro::app::GroupReactionsWire countsOf(kandro::app::KandroClient& owner,
                                                  const std::string& room, const std::string& wire,
                                                  bool poll);
  // The service's vote counts of the poll, as its owner asks for them.
  static std::vector<std::int64_t> votesOf(kandro::app::KandroClient& owner,
                                           const std::string& room, const std::string& wire);
  // The service's reaction counts of the post, as its owner asks for them.
  static std::map<std::string, std::int64_t> reactionsOf(kandro::app::KandroClient& owner,
                                                         const std::string& room,
                                                         const std::string& wire);
  // The text of the item `name` (empty when it is not there).
  static QString textOf(Launch& launch, const char* name);

  Account alice_;
  Account bob_;

  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played_ =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
};

ChannelPollWiringTest::ChannelScene ChannelPollWiringTest::openChannel() {
  ChannelScene scene{signInWithPeer(alice_, bob_)};
  if (!scene.peer) return scene;
  Launch& launch = *scene.launch;
  closeEncryptionNotice(launch);
  scene.room = createRoom(*scene.peer, "channel", "Lunch club", {alice_.user.toStdString()});
  if (scene.room.empty()) return scene;
  if (!QTest::qWaitFor([&] { return launch.app().chats().size() == 1; }, kWaitMs)) return scene;
  const QByteArray rowName = ("chat.list.row." + launch.app().chats().front().id).toUtf8();
  if (!QTest::qWaitFor([&] { return launch.find<QQuickItem>(rowName.constData()) != nullptr; },
                       kWaitMs)) {
    return scene;
  }
  openChat(launch, rowName, &scene.rows);
  return scene;
}

kandro::app::GroupReactionsWire ChannelPollWiringTest::countsOf(kandro::app::KandroClient& owner,
                                                                const std::string& room,
                                                                const std::string& wire,
                                                                bool poll) {
  kandro::app::GroupOpPayload ask("reactions", room);
  ask.messageIds = std::vector<std::string>{wire};
  if (poll) ask.pollIds = std::vector<std::string>{wire};
  const kandro::app::GroupOpPayload answer = groupOpOf(owner, ask);
  if (!answer.reactions) return {};
  for (const auto& entry : *answer.reactions) {
    if (entry.messageId == wire) return entry;
  }
  return {};
}

std::vector<std::int64_t> ChannelPollWiringTest::votesOf(kandro::app::KandroClient& owner,
                                                         const std::string& room,
                                                         const std::string& wire) {
  return countsOf(owner, room, wire, true).votes.value_or(std::vector<std::int64_t>{});
}

std::map<std::string, std::int64_t> ChannelPollWiringTest::reactionsOf(
    kandro::app::KandroClient& owner, const std::string& room, const std::string& wire) {
  return countsOf(owner, room, wire, false).counts.value_or(std::map<std::string, std::int64_t>{});
}

QString ChannelPollWiringTest::textOf(Launch& launch, const char* name) {
  auto* item = launch.find<QQuickItem>(name);
  return item ? item->property("text").toString() : QString();
}

void ChannelPollWiringTest::aSubscriberVotesOnTheCardAndTheOwnerCountsIt() {
  // Bob's channel with Alice as a subscriber shows in her chat list.
  ChannelScene scene = openChannel();
  QVERIFY(scene.rows);
  Launch& launch = *scene.launch;
  auto& bob = scene.peer;
  const std::string room = scene.room;
  QAbstractItemModel* rows = scene.rows;

  // Bob posts a poll and votes for the first option himself.
  QVERIFY(bob->groups().sendPollPost(
      room, "Lunch where?", "", "",
      R"({"question":"Lunch where?","options":["Deli","Noodles","Park"]})"));
  QQuickItem* noodles = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((noodles = launch.find<QQuickItem>("chatDetail.poll.option.1")),
                           kWaitMs);
  QCOMPARE(textOf(launch, "chatDetail.poll.question"), QString("Lunch where?"));
  const QString wire =
      rows->index(rows->rowCount() - 1, 0).data(rows->roleNames().key("wireId")).toString();
  QVERIFY(!wire.isEmpty());
  QVERIFY(bob->groups().sendVote(room, wire.toStdString(), 0, false));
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

void ChannelPollWiringTest::aFourthReactionOnAPostIsNotSentButTheMenuLearnsIt() {
  using kandro::chat::MessageReactions;
  ChannelScene scene = openChannel();
  QVERIFY(scene.rows);
  Launch& launch = *scene.launch;
  kandro::app::KandroClient& bob = *scene.peer;
  const std::string room = scene.room;
  QAbstractItemModel* rows = scene.rows;

  // Bob posts; Alice's screen shows the post.
  const QString text = QStringLiteral("Soup of the day: tomato");
  QVERIFY(bob.groups().sendPost(room, text.toStdString(), "", ""));
  const auto post = [&] {
    return rows->index(rows->rowCount() - 1, 0).data(rows->roleNames().key("message")).toMap();
  };
  QTRY_VERIFY_WITH_TIMEOUT(rows->rowCount() > 0 && post().value("body").toString() == text,
                           kWaitMs);
  const std::string wire = post().value("wireId").toString().toStdString();
  QVERIFY(!wire.empty());
  const auto postItem = [&] { return rowItem(launch, *rows, rows->rowCount() - 1); };
  // Alice's own reactions as the post's chips show them, sorted.
  const auto ownChips = [&] {
    QStringList own;
    for (const QVariant& chip : post().value("reactions").toList()) {
      const QVariantMap c = chip.toMap();
      if (c.value("mine").toBool()) own << c.value("emoji").toString();
    }
    own.sort();
    return own;
  };

  // Three reactions from the palette: the service counts each.
  const std::array<const char*, 3> three{kHeart, kThumbs, kJoy};
  std::map<std::string, std::int64_t> counted;
  QStringList mine;
  for (const char* emoji : three) {
    openMenu(postItem());
    const QString name = QStringLiteral("message.palette.") + QString::fromUtf8(emoji);
    QTRY_VERIFY(findNamed(launch.window(), name));
    click(findNamed(launch.window(), name));
    counted[emoji] = 1;
    mine << QString::fromUtf8(emoji);
    mine.sort();
    QTRY_COMPARE_WITH_TIMEOUT(reactionsOf(bob, room, wire), counted, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(ownChips(), mine, kWaitMs);
  }

  // A fourth, picked with the palette's "+": not sent, but the panel learns
  // it, in place of its last least-used entry.
  openMenu(postItem());
  QTRY_VERIFY(findNamed(launch.window(), "message.palette.more"));
  click(findNamed(launch.window(), "message.palette.more"));
  QTRY_VERIFY_WITH_TIMEOUT(findNamed(launch.window(), "mediaPicker.emojiButton"), kWaitMs);
  const std::vector<std::string> defaults = MessageReactions::defaults();
  std::string fourth;
  QQuickItem* pick = nullptr;
  for (QQuickItem* button : launch.findItems("mediaPicker.emojiButton")) {
    const std::string emoji = button->property("modelData").toString().toStdString();
    if (!button->isVisible() || emoji.empty()) continue;
    if (std::find(defaults.begin(), defaults.end(), emoji) != defaults.end()) continue;
    fourth = emoji;
    pick = button;
    break;
  }
  QVERIFY(pick);
  saveScreenshotIfAsked(launch);
  click(pick);
  QTRY_VERIFY(!findNamed(launch.window(), "mediaPicker.emojiButton"));
  auto settings = kandro::app::openUserSettings();
  std::map<std::string, std::int64_t> uses = counted;
  uses[fourth] = 1;
  QTRY_COMPARE(MessageReactions::uses(*settings), uses);
  std::vector<std::string> panel = defaults;
  panel.back() = fourth;
  QCOMPARE(MessageReactions::panel(*settings), panel);
  QCOMPARE(ownChips(), mine);
  QCOMPARE(reactionsOf(bob, room, wire), counted);

  // Taking back one of the three is sent: by then the service still knows
  // nothing of the fourth, and the post keeps two of Alice's reactions.
  click(findNamed(launch.window(), QStringLiteral("reactionChip.") + QString::fromUtf8(kThumbs)));
  counted.erase(kThumbs);
  mine.removeAll(QString::fromUtf8(kThumbs));
  QTRY_COMPARE_WITH_TIMEOUT(reactionsOf(bob, room, wire), counted, kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(ownChips(), mine, kWaitMs);
  closePeer(bob);
}

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(argc, argv, [](int argc, char** argv) {
    ChannelPollWiringTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "channel_poll_wiring_test.moc"
