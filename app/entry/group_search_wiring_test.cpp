// Finding a channel through the chat list's search and joining it, as a user
// does in the app against the in-process loopback service: Bob's bare client
// owns a public and a closed channel whose names start alike; Alice types
// the start of the name into the search field, the found public channel is
// listed under "Channels", and clicking it opens the join sheet, whose Join
// makes her a subscriber and opens the channel. One process per scenario, as
// the other scenario programs run.
#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/client/kandro_client.h"
#include "app/entry/app_wiring_fixture.h"
#include "app/state/app_view_model.h"

using kandro::entry::testing::kWaitMs;
using kandro::entry::testing::Launch;

class GroupSearchWiringTest : public QObject, protected kandro::entry::testing::AppWiringHarness {
  Q_OBJECT

 private slots:
  void initTestCase() { startAppService(played_, {"groups"}); }
  void cleanupTestCase() { stopService(); }
  void cleanup() { dumpActivityIfFailed(); }

  void aPublicChannelIsFoundBySearchAndJoinedFromTheList();

 private:
  // A channel that `owner` creates with the access setting `access`; its
  // room id ("" when a step failed).
  static std::string channelOf(kandro::app::KandroClient& owner, const std::string& name,
                               const std::string& access);

  Account alice_;
  Account bob_;

  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played_ =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
};

std::string GroupSearchWiringTest::channelOf(kandro::app::KandroClient& owner,
                                             const std::string& name, const std::string& access) {
  kandro::app::GroupOpPayload create("create", std::nullopt);
  create.type = "channel";
  create.name = name;
  const kandro::app::GroupOpPayload created = groupOpOf(owner, create);
  if (!created.succeeded() || !created.roomId) return {};
  kandro::app::GroupOpPayload meta("meta", *created.roomId);
  meta.access = access;
  if (!groupOpOf(owner, meta).succeeded()) return {};
  return *created.roomId;
}

void GroupSearchWiringTest::aPublicChannelIsFoundBySearchAndJoinedFromTheList() {
  SignedInPair pair = signInWithPeer(alice_, bob_);
  QVERIFY(pair.peer);
  Launch& launch = *pair.launch;
  closeEncryptionNotice(launch);
  auto& bob = pair.peer;
  const std::string open = channelOf(*bob, "Harbour news", "public");
  const std::string closed = channelOf(*bob, "Harbour crew", "closed");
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
  QQuickItem* found = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((found = launch.find<QQuickItem>(foundName.constData())), kWaitMs);
  const QByteArray closedName = QByteArray("chat.list.foundChannel.") + closed.c_str();
  QVERIFY2(!launch.find<QQuickItem>(closedName.constData()), "a closed channel is not found");
  shoot(launch, "search-found-channel-app");
  saveScreenshotIfAsked(launch);

  // The found channel opens the join sheet, previewed from the service.
  click(found);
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
  kandro::app::GroupOpPayload members("members", open);
  const kandro::app::GroupOpPayload listed = groupOpOf(*bob, members);
  QVERIFY(listed.succeeded());
  QVERIFY(listed.memberList);
  const std::string alice = alice_.user.toStdString();
  QVERIFY(std::any_of(listed.memberList->begin(), listed.memberList->end(),
                      [&](const kandro::app::GroupMemberWire& m) { return m.userId == alice; }));
  closePeer(*bob);
}

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(argc, argv, [](int argc, char** argv) {
    GroupSearchWiringTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "group_search_wiring_test.moc"
