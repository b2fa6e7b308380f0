// Joining groups and channels as a user does in the app, against the
// in-process loopback service, with Bob's bare client on the other side:
// - Bob owns a public and a closed channel whose names start alike; Alice
//   types the start of the name into the search field, the found public
//   channel is listed under "Channels", and clicking it opens the join
//   sheet, whose Join makes her a subscriber and opens the channel.
// - Bob sends Alice his group's invitation link in a chat; opening the link
//   in the message opens the join sheet on it instead of the browser, and
//   Join makes her a member.
// - A second `kandro <link>` (as the desktop's link handler starts it) hands
//   Bob's invitation link to Alice's running app, whose chats tab opens the
//   join sheet on it.
// One process per scenario, as the other scenario programs run.
#include <QApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/client/kandro_client.h"
#include "app/entry/app_wiring_fixture.h"
#include "app/entry/instance_socket.h"
#include "app/entry/opened_links.h"
#include "app/entry/second_program_test_support.h"
#include "app/groups/group_link.h"
#include "app/state/app_view_model.h"

using kandro::entry::testing::kWaitMs;
using kandro::entry::testing::Launch;

class GroupJoinWiringTest : public QObject, protected kandro::entry::testing::AppWiringHarness {
  Q_OBJECT

 private slots:
  void initTestCase() { startAppService(played_, {"groups"}); }
  void cleanupTestCase() { stopService(); }
  void cleanup() { dumpActivityIfFailed(); }

  void aPublicChannelIsFoundBySearchAndJoinedFromTheList();
  void anInvitationLinkInAChatOpensTheJoinSheet();
  void anInvitationLinkHandedToTheRunningAppOpensTheJoinSheet();

 private:
  // A group or channel (`type`) that `owner` creates, then given the access
  // setting `access` unless that is null; its room id ("" when a step
  // failed).
  static std::string roomOf(kandro::app::KandroClient& owner, const char* type,
                            const std::string& name, const char* access);
  // Whether `user` is among the members the service lists to `owner`.
  static bool listsMember(kandro::app::KandroClient& owner, const std::string& room,
                          const std::string& user);

  Account alice_;
  Account bob_;

  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played_ =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
};

std::string GroupJoinWiringTest::roomOf(kandro::app::KandroClient& owner, const char* type,
                                        const std::string& name, const char* access) {
  const std::string room = createRoom(owner, type, name);
  if (room.empty() || !access) return room;
  kandro::app::GroupOpPayload meta("meta", room);
  meta.access = access;
  if (!groupOpOf(owner, meta).succeeded()) return {};
  return room;
}

void GroupJoinWiringTest::aPublicChannelIsFoundBySearchAndJoinedFromTheList() {
  SignedInPair pair = signInWithPeer(alice_, bob_);
  QVERIFY(pair.peer);
  Launch& launch = *pair.launch;
  closeEncryptionNotice(launch);
  auto& bob = pair.peer;
  const std::string open = roomOf(*bob, "channel", "Harbour news", "public");
  const std::string closed = roomOf(*bob, "channel", "Harbour crew", "closed");
  QVERIFY(!open.empty() && !closed.empty());
  QCOMPARE(launch.app().chats().size(), 0);

  // Alice types the start of the name into the list's search field.
  auto* field = launch.find<QQuickItem>("chat.list.search");
  QVERIFY(field);
  click(field);
  QTRY_VERIFY(field->hasActiveFocus());
  for (const char c : std::string("harb")) QTest::keyClick(&launch.window(), c);
  QCOMPARE(field->property("text").toString(), QString("harb"));
  const QByteArray foundName = QByteArray("chat.list.foundChannel.") + open.c_str();
  QTRY_VERIFY_WITH_TIMEOUT(launch.find<QQuickItem>(foundName.constData()), kWaitMs);
  const QByteArray closedName = QByteArray("chat.list.foundChannel.") + closed.c_str();
  QVERIFY2(!launch.find<QQuickItem>(closedName.constData()), "a closed channel is not found");
  shoot(launch, "search-found-channel-app");
  saveScreenshotIfAsked(launch);

  // The found channel opens the join sheet, previewed from the service. The
  // list draws its rows anew as answers come, so the row is looked up until
  // the click finds it standing.
  clickNamed(launch, foundName.constData());
  auto* sheet = launch.find("sheet.joinGroup");
  QVERIFY(sheet);
  QTRY_VERIFY(sheet->property("opened").toBool());
  QQuickItem* join = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((join = launch.find<QQuickItem>("joinGroup.join")) && join->isVisible(),
                           kWaitMs);
  QCOMPARE(launch.find<QQuickItem>("joinGroup.name")->property("text").toString(),
           QString("Harbour news"));
  QCOMPARE(join->property("text").toString(), QString("Join Channel"));
  shoot(launch, "search-channel-join-app");
  click(join);

  // Joined: the sheet closes, the channel is listed and open, and Bob's
  // service lists Alice among its members.
  QTRY_VERIFY_WITH_TIMEOUT(!sheet->property("visible").toBool(), kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(launch.app().chats().size(), 1, kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(launch.find<QQuickItem>("chatDetail"), kWaitMs);
  QVERIFY(listsMember(*bob, open, alice_.user.toStdString()));
  closePeer(*bob);
}

void GroupJoinWiringTest::anInvitationLinkInAChatOpensTheJoinSheet() {
  SignedInPair pair = signInWithPeer(alice_, bob_);
  QVERIFY(pair.peer);
  Launch& launch = *pair.launch;
  closeEncryptionNotice(launch);
  auto& bob = pair.peer;
  const std::string room = roomOf(*bob, "group", "Trip", nullptr);
  QVERIFY(!room.empty());
  const kandro::app::GroupOpPayload invite =
      groupOpOf(*bob, kandro::app::GroupOpPayload("invite", room));
  QVERIFY(invite.succeeded() && invite.invite);
  const QString link = kandro::groups::GroupLink{room, invite.invite, std::nullopt}.urlString();

  QQuickItem* detail = openChatWrittenBy(launch, *bob, alice_, "Come along: " + link.toStdString());
  QVERIFY(detail);
  QTRY_VERIFY_WITH_TIMEOUT(launch.find<QQuickItem>("message.text"), kWaitMs);
  // The user opens the link in the message (its row looked up now: rows are
  // drawn anew as the message's state changes).
  QVERIFY(QMetaObject::invokeMethod(launch.find<QQuickItem>("message.text"), "linkActivated",
                                    Q_ARG(QString, link)));
  // The sheet belongs to the chat's screen, which goes once the joined
  // group's chat is shown.
  QPointer<QObject> sheet = launch.find("chatDetail.joinGroupSheet");
  QVERIFY(sheet);
  QTRY_VERIFY(sheet->property("opened").toBool());
  QQuickItem* join = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((join = launch.find<QQuickItem>("joinGroup.join")) && join->isVisible(),
                           kWaitMs);
  QCOMPARE(launch.find<QQuickItem>("joinGroup.link")->property("text").toString(), link);
  QCOMPARE(launch.find<QQuickItem>("joinGroup.name")->property("text").toString(), QString("Trip"));
  QCOMPARE(join->property("text").toString(), QString("Join Group"));
  shoot(launch, "chat-link-join-app");
  click(join);

  QTRY_VERIFY_WITH_TIMEOUT(!sheet || !sheet->property("visible").toBool(), kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(launch.app().chats().size(), 2, kWaitMs);
  QVERIFY(listsMember(*bob, room, alice_.user.toStdString()));
  closePeer(*bob);
}

void GroupJoinWiringTest::anInvitationLinkHandedToTheRunningAppOpensTheJoinSheet() {
  SignedInPair pair = signInWithPeer(alice_, bob_);
  QVERIFY(pair.peer);
  Launch& launch = *pair.launch;
  closeEncryptionNotice(launch);
  auto& bob = pair.peer;
  const std::string room = roomOf(*bob, "group", "Picnic", nullptr);
  QVERIFY(!room.empty());
  const kandro::app::GroupOpPayload invite =
      groupOpOf(*bob, kandro::app::GroupOpPayload("invite", room));
  QVERIFY(invite.succeeded() && invite.invite);
  const QString link = kandro::groups::GroupLink{room, invite.invite, std::nullopt}.urlString();

  // This process is the running app: its socket takes the handed-over links
  // as the app's own does.
  QTemporaryDir runtime;
  QVERIFY(runtime.isValid());
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  kandro::entry::InstanceSocket socket(
      [&links = launch.services().groupLinks(), &bus = launch.services().appNotifications()](
          const QString& handed) { kandro::entry::openLink(handed, links, bus); });
  QVERIFY(socket.listen());
  kandro::entry::testing::handLinkBySecondProgram(QStringLiteral(KANDRO_PROGRAM), runtime.path(),
                                                  link, kWaitMs);
  if (QTest::currentTestFailed()) return;

  auto* sheet = launch.find("sheet.joinGroup");
  QVERIFY(sheet);
  QTRY_VERIFY_WITH_TIMEOUT(sheet->property("opened").toBool(), kWaitMs);
  QQuickItem* join = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((join = launch.find<QQuickItem>("joinGroup.join")) && join->isVisible(),
                           kWaitMs);
  QCOMPARE(launch.find<QQuickItem>("joinGroup.link")->property("text").toString(), link);
  QCOMPARE(launch.find<QQuickItem>("joinGroup.name")->property("text").toString(),
           QString("Picnic"));
  shoot(launch, "handed-link-join-app");
  click(join);
  QTRY_VERIFY_WITH_TIMEOUT(!sheet->property("visible").toBool(), kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(listsMember(*bob, room, alice_.user.toStdString()), kWaitMs);
  closePeer(*bob);
}

bool GroupJoinWiringTest::listsMember(kandro::app::KandroClient& owner, const std::string& room,
                                      const std::string& user) {
  const kandro::app::GroupOpPayload listed =
      groupOpOf(owner, kandro::app::GroupOpPayload("members", room));
  if (!listed.succeeded() || !listed.memberList) return false;
  return std::any_of(listed.memberList->begin(), listed.memberList->end(),
                     [&](const kandro::app::GroupMemberWire& m) { return m.userId == user; });
}

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(argc, argv, [](int argc, char** argv) {
    GroupJoinWiringTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "group_join_wiring_test.moc"
