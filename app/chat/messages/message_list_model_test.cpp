// The message list model over a real store and a real chat view model:
// paging with the anchor kept, updates by row identity, and scrolling.
#include "app/chat/messages/message_list_model.h"

#include <gtest/gtest.h>

#include <random>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/chat/chat_test_support.h"
#include "app/chat/history/message_list_builder.h"
#include "app/chat/messages/message_row_map.h"
#include "app/client/app_notifications.h"
#include "app/client/client_test_support.h"
#include "app/client/e2ee_message_marks.h"

namespace kandro::chat {
namespace {

using std::chrono::milliseconds;
using store::KandroChatMessage;

constexpr double kBase = 1'700'000'000.0;

class MessageListModelTest : public testing::ChatVmTest {
 protected:
  void SetUp() override {
    ChatVmTest::SetUp();
    chat::testing::sessionOf(*vm_).setSelfId("alice");
    chat_ = storage_.chats().ensureChat("bob");
    model_.sources().setStorage(&storage_);
    model_.sources().setClock([this] { return clock_; });
    model_.setChatViewModel(vm_.get());
    tester_ = std::make_unique<QAbstractItemModelTester>(
        &model_, QAbstractItemModelTester::FailureReportingMode::Fatal);
  }

  store::MessagePtr addText(int n, bool outgoing, const std::string& body = "") {
    auto m = KandroChatMessage::make(
        store::Uuid::random(), chat_->id(), KandroChatMessage::MessageKind::text,
        outgoing ? "alice" : "bob", outgoing, KandroChatMessage::FileState::idle,
        store::dateFromSeconds(kBase + n));
    m->setMessageId("w" + std::to_string(n));
    m->setBody(body.empty() ? "m" + std::to_string(n) : body);
    context_->insert(m);
    return m;
  }

  // A row environment that counts the rows built: each row formats its
  // time once.
  static RowEnvironment countingBuilds(int& built) {
    RowEnvironment env;
    env.formatTs = [&built](store::Date) {
      ++built;
      return std::string("ts");
    };
    return env;
  }

  // Saves what the test changed: the store announces it.
  void announce() { storage_.saveChanges(); }

  void open() { model_.setChatId(QString::fromStdString(chat_->id().toString())); }

  QString rowId(int row) const {
    return model_.data(model_.index(row), MessageListModel::RowIdRole).toString();
  }
  QVariantMap message(int row) const {
    return model_.data(model_.index(row), MessageListModel::MessageRole).toMap();
  }
  static QString idOf(const store::MessagePtr& m) {
    return QString::fromStdString(m->id().toString());
  }

  // What the list builder gives for the chat's newest 100 rows.
  auto builtRows(const RowEnvironment& env = {}) {
    ChatMessageList list;
    list.chat = chat_;
    list.selfId = "alice";
    list.storage = &storage_;
    list.env = env;
    return list.rows(100);
  }

  store::ChatPtr chat_;
  MessageListModel model_;
  MessageSection::TimePoint clock_{};
  std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST_F(MessageListModelTest, PagesOlderRowsAndKeepsTheAnchor) {
  std::vector<store::MessagePtr> stored;
  for (int i = 0; i < 250; ++i) stored.push_back(addText(i, i % 3 == 0));
  QSignalSpy scrolls(&model_, &MessageListModel::scrollToEndRequested);
  QSignalSpy anchors(&model_, &MessageListModel::anchorRequested);
  bool instantSeen = false;
  QObject::connect(&model_, &MessageListModel::scrollToEndRequested, &model_,
                   [&] { instantSeen = model_.instantScroll(); });

  open();
  EXPECT_EQ(model_.count(), 100);
  EXPECT_EQ(rowId(0), idOf(stored[150]));
  EXPECT_EQ(rowId(99), idOf(stored[249]));
  EXPECT_EQ(scrolls.count(), 1);  // the opening jump to the end
  EXPECT_TRUE(instantSeen);
  EXPECT_FALSE(model_.instantScroll());

  QSignalSpy resets(&model_, &QAbstractItemModel::modelReset);
  QSignalSpy inserts(&model_, &QAbstractItemModel::rowsInserted);
  clock_ += milliseconds(800);
  model_.loadOlder();
  EXPECT_EQ(model_.count(), 200);
  ASSERT_EQ(anchors.count(), 1);
  EXPECT_EQ(anchors.at(0).at(0).toInt(), 100);
  EXPECT_EQ(rowId(100), idOf(stored[150]));
  ASSERT_EQ(inserts.count(), 1);  // one block at the top
  EXPECT_EQ(inserts.at(0).at(1).toInt(), 0);
  EXPECT_EQ(inserts.at(0).at(2).toInt(), 99);

  model_.loadOlder();  // too soon after the last page
  EXPECT_EQ(model_.count(), 200);
  clock_ += milliseconds(500);
  model_.loadOlder();
  EXPECT_EQ(model_.count(), 250);
  ASSERT_EQ(anchors.count(), 2);
  EXPECT_EQ(anchors.at(1).at(0).toInt(), 50);
  EXPECT_EQ(rowId(0), idOf(stored[0]));

  clock_ += milliseconds(5000);
  model_.loadOlder();
  EXPECT_EQ(model_.count(), 250);
  EXPECT_EQ(anchors.count(), 2);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(scrolls.count(), 1);
}

TEST_F(MessageListModelTest, ArrivalEditAndDeletionUpdateRowsInPlace) {
  for (int i = 0; i < 5; ++i) addText(i, false);
  open();
  ASSERT_EQ(model_.count(), 5);
  QSignalSpy resets(&model_, &QAbstractItemModel::modelReset);
  QSignalSpy inserts(&model_, &QAbstractItemModel::rowsInserted);
  QSignalSpy removes(&model_, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changes(&model_, &QAbstractItemModel::dataChanged);
  QSignalSpy moves(&model_, &QAbstractItemModel::rowsMoved);

  // Arrival.
  auto arrived = addText(10, false, "new");
  announce();
  ASSERT_EQ(inserts.count(), 1);
  EXPECT_EQ(inserts.at(0).at(1).toInt(), 5);
  EXPECT_EQ(message(5).value("body").toString(), "new");

  // Edit: one row changes, nothing else.
  arrived->setBody("edited");
  arrived->setEditedAt(store::dateFromSeconds(kBase + 11));
  announce();
  ASSERT_EQ(changes.count(), 1);
  EXPECT_EQ(changes.at(0).at(0).toModelIndex().row(), 5);
  EXPECT_EQ(changes.at(0).at(1).toModelIndex().row(), 5);
  EXPECT_EQ(message(5).value("body").toString(), "edited");
  EXPECT_TRUE(message(5).value("isEdited").toBool());

  // A changed time reorders by a move (and a change of the row's date), not
  // by a remove and an insert.
  arrived->setTimestamp(store::dateFromSeconds(kBase + 2.5));
  announce();
  EXPECT_EQ(moves.count(), 1);
  EXPECT_EQ(inserts.count(), 1);
  EXPECT_EQ(rowId(3), idOf(arrived));

  // Deletion.
  context_->remove(arrived);
  announce();
  ASSERT_EQ(removes.count(), 1);
  EXPECT_EQ(removes.at(0).at(1).toInt(), 3);
  EXPECT_EQ(model_.count(), 5);

  // Another chat's change does nothing.
  const auto signalsBefore = inserts.count() + removes.count() + changes.count() + moves.count();
  auto other = storage_.chats().ensureChat("carol");
  other->setUnreadCount(1);
  storage_.saveChanges();
  EXPECT_EQ(inserts.count() + removes.count() + changes.count() + moves.count(), signalsBefore);
  EXPECT_EQ(resets.count(), 0);
}

// A notice after one message changed builds that message's row alone and
// changes that row alone; the rows are then those of a whole build.
TEST_F(MessageListModelTest, ANoticeBuildsOnlyTheRowsOfChangedMessages) {
  int built = 0;
  const RowEnvironment env = countingBuilds(built);
  model_.sources().setRowEnvironment(env);
  std::vector<store::MessagePtr> stored;
  for (int i = 0; i < 150; ++i) stored.push_back(addText(i, i % 2 == 0));
  model_.setAtEnd(true);
  open();
  ASSERT_EQ(model_.count(), 100);
  QSignalSpy resets(&model_, &QAbstractItemModel::modelReset);
  QSignalSpy inserts(&model_, &QAbstractItemModel::rowsInserted);
  QSignalSpy removes(&model_, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changes(&model_, &QAbstractItemModel::dataChanged);

  struct Step {
    const char* name;
    std::function<void()> change;
    int rowsBuilt;
    int changedRow;  // the one row changed, or -1
    int inserted, removed;
  };
  const std::vector<Step> steps{
      {"a reaction",
       [&] {
         context_->insert(store::MessageEvent::make("bob", "e1", "w140", "bob", "reaction",
                                                    std::nullopt, "\U0001F44D", false,
                                                    store::dateFromSeconds(kBase + 500)));
       },
       1, 90, 0, 0},
      {"an edit", [&] { stored[120]->setBody("edited"); }, 1, 70, 0, 0},
      {"an arrival at the end (the oldest row leaves)",
       [&] { stored.push_back(addText(200, false)); }, 1, -1, 1, 1},
      {"a message out of the window", [&] { stored[10]->setBody("not shown"); }, 0, -1, 0, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    built = 0;
    changes.clear();
    inserts.clear();
    removes.clear();
    step.change();
    announce();
    EXPECT_EQ(built, step.rowsBuilt);
    if (step.changedRow < 0) {
      EXPECT_EQ(changes.count(), 0);
    } else {
      ASSERT_EQ(changes.count(), 1);
      EXPECT_EQ(changes.at(0).at(0).toModelIndex().row(), step.changedRow);
      EXPECT_EQ(changes.at(0).at(1).toModelIndex().row(), step.changedRow);
    }
    EXPECT_EQ(inserts.count(), step.inserted);
    EXPECT_EQ(removes.count(), step.removed);

    EXPECT_EQ(model_.shown().rows(), builtRows(env));
  }
  EXPECT_EQ(message(90 - 1).value("reactions").toList().size(), 1);
  EXPECT_EQ(message(70 - 1).value("body").toString(), "edited");
  EXPECT_EQ(resets.count(), 0);
}

// Sending a burst: every shown row is an own message inside its edit
// window. A new message builds its row alone; a row whose window has closed
// since it was built is built again with the next notice, and no longer
// offers editing.
TEST_F(MessageListModelTest, RowsInTheirEditWindowAreBuiltAgainOnlyOnceItCloses) {
  int built = 0;
  store::Date now = store::dateFromSeconds(kBase + 200);
  RowEnvironment env = countingBuilds(built);
  env.now = [&] { return now; };
  model_.sources().setRowEnvironment(env);
  std::vector<store::MessagePtr> stored;
  for (int i = 0; i < 120; ++i) stored.push_back(addText(i, true));
  model_.setAtEnd(true);
  open();
  ASSERT_EQ(model_.count(), 100);
  ASSERT_TRUE(message(0).value("canEdit").toBool());
  QSignalSpy changes(&model_, &QAbstractItemModel::dataChanged);

  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    built = 0;
    changes.clear();
    stored.push_back(addText(300 + n, true));
    announce();
    EXPECT_EQ(built, 1);
    EXPECT_EQ(changes.count(), 0);
  }

  // The window of the oldest shown row (sent at kBase + 23) closes; the
  // next notice is an edit of the newest.
  now = store::KandroChatMessage::editWindowEnd(store::dateFromSeconds(kBase + 23));
  built = 0;
  changes.clear();
  stored.back()->setBody("edited");
  announce();
  EXPECT_EQ(built, 2);
  ASSERT_EQ(changes.count(), 2);
  EXPECT_EQ(changes.at(0).at(0).toModelIndex().row(), 0);
  EXPECT_EQ(changes.at(1).at(0).toModelIndex().row(), 99);
  EXPECT_FALSE(message(0).value("canEdit").toBool());
  EXPECT_TRUE(message(1).value("canEdit").toBool());
  EXPECT_EQ(message(99).value("body").toString(), "edited");

  EXPECT_EQ(model_.shown().rows(), builtRows(env));
}

// A burst comes faster than the list hears of it: each notice brings several
// new messages of one time (one millisecond), the newest shown row's time
// too. Only the new rows are built, and they stand in the order the store
// wrote them, as a whole build has them; their ids sort the other way round.
TEST_F(MessageListModelTest, ABurstOfOneTimeIsAddedInTheOrderItWasWritten) {
  int built = 0;
  const RowEnvironment env = countingBuilds(built);
  model_.sources().setRowEnvironment(env);
  for (int i = 0; i < 120; ++i) addText(i, false);
  model_.setAtEnd(true);
  open();
  ASSERT_EQ(model_.count(), 100);
  QSignalSpy resets(&model_, &QAbstractItemModel::modelReset);
  int next = 99;
  for (int notice = 0; notice < 4; ++notice) {
    SCOPED_TRACE(notice);
    built = 0;
    const int burst = 2 + notice;
    std::vector<QString> written;
    for (int k = 0; k < burst; ++k, --next) {
      const auto id =
          *store::Uuid::parse("00000000-0000-4000-8000-0000000000" + std::to_string(next));
      auto m = KandroChatMessage::make(id, chat_->id(), KandroChatMessage::MessageKind::text, "bob",
                                       false, KandroChatMessage::FileState::idle,
                                       store::dateFromSeconds(kBase + 119));
      m->setMessageId("burst-" + std::to_string(next));
      m->setBody("burst " + std::to_string(next));
      context_->insert(m);
      written.push_back(idOf(m));
    }
    announce();
    EXPECT_EQ(built, burst);
    const auto expected = builtRows(env);
    ASSERT_EQ(model_.count(), static_cast<int>(expected.size()));
    for (int row = 0; row < model_.count(); ++row) {
      EXPECT_EQ(rowId(row),
                QString::fromStdString(expected[static_cast<std::size_t>(row)].id.toString()));
    }
    for (int k = 0; k < burst; ++k) {
      EXPECT_EQ(rowId(model_.count() - burst + k), written[static_cast<std::size_t>(k)]);
    }
  }
  EXPECT_EQ(resets.count(), 0);
}

TEST_F(MessageListModelTest, RandomStoreChangesKeepRowsInStep) {
  // Inserts, deletions, edits and time changes in random mixes: after each
  // announcement the model's rows are exactly the builder's, reached without
  // a reset (the tester checks every signal's consistency).
  std::mt19937 rng(28);
  std::vector<store::MessagePtr> live;
  for (int i = 0; i < 120; ++i) live.push_back(addText(i, i % 2 == 0));
  model_.setAtEnd(true);  // the window stays at the newest 100
  open();
  QSignalSpy resets(&model_, &QAbstractItemModel::modelReset);
  QSignalSpy moves(&model_, &QAbstractItemModel::rowsMoved);
  QSignalSpy inserts(&model_, &QAbstractItemModel::rowsInserted);
  QSignalSpy removes(&model_, &QAbstractItemModel::rowsRemoved);
  int next = 1000;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const int changes = 1 + static_cast<int>(rng() % 6);
    for (int c = 0; c < changes; ++c) {
      const unsigned op = rng() % 4;
      if (op == 0 || live.empty()) {
        live.push_back(addText(next++, rng() % 2 == 0));
      } else {
        const std::size_t at = rng() % live.size();
        if (op == 1) {
          context_->remove(live[at]);
          live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (op == 2) {
          live[at]->setBody("edit " + std::to_string(next++));
        } else {
          live[at]->setTimestamp(store::dateFromSeconds(kBase + static_cast<double>(rng() % 200)));
        }
      }
    }
    announce();
    const auto expected = builtRows();
    ASSERT_EQ(model_.count(), static_cast<int>(expected.size()));
    for (int row = 0; row < model_.count(); ++row) {
      const auto& want = expected[static_cast<std::size_t>(row)];
      EXPECT_EQ(rowId(row), QString::fromStdString(want.id.toString()));
      EXPECT_EQ(message(row).value("body").toString(),
                QString::fromStdString(std::get<store::UIChatMessage::Text>(want.kind).body));
    }
  }
  EXPECT_EQ(resets.count(), 0);
  // The mix reached every kind of step.
  EXPECT_GT(moves.count(), 0);
  EXPECT_GT(inserts.count(), 0);
  EXPECT_GT(removes.count(), 0);
}

TEST_F(MessageListModelTest, IncomingScrollsOnlyAtTheEndOwnAlways) {
  for (int i = 0; i < 3; ++i) addText(i, false);
  open();
  QSignalSpy scrolls(&model_, &MessageListModel::scrollToEndRequested);

  model_.setAtEnd(false);
  addText(10, false);
  announce();
  EXPECT_EQ(scrolls.count(), 0);

  model_.setAtEnd(true);
  addText(11, false);
  announce();
  EXPECT_EQ(scrolls.count(), 1);
  EXPECT_FALSE(model_.instantScroll());

  model_.setAtEnd(false);
  addText(12, true);  // the user's own message
  announce();
  EXPECT_EQ(scrolls.count(), 2);
}

TEST_F(MessageListModelTest, LiveRowsJoinWhenTheirNumberChanges) {
  addText(1, false);
  open();
  store::UIChatMessage live;
  live.id = store::Uuid::random();
  live.date = store::dateFromSeconds(kBase + 5);
  live.kind = store::UIChatMessage::FileNotif{
      "f-live", "report.pdf", 2048, "alice", store::FileState::downloading, std::nullopt};
  vm_->setMessages({live});
  ASSERT_EQ(model_.count(), 2);
  const QVariantMap m = message(1);
  EXPECT_EQ(m.value("kind").toString(), "fileNotif");
  EXPECT_EQ(m.value("fileName").toString(), "report.pdf");
  EXPECT_EQ(m.value("fileSize").toDouble(), 2048.0);
  EXPECT_EQ(m.value("fileState").toString(), "downloading");
  EXPECT_TRUE(m.value("isOutgoing").toBool());
}

TEST_F(MessageListModelTest, RoomPagesHistoryFromTheServiceWithTheAnchorKept) {
  chat_ = storage_.chats().ensureRoomChat("g-room", store::ChatKind::group);
  for (int i = 0; i < 30; ++i) addText(100 + i, false);
  std::vector<std::string> asked;
  std::function<void()> finish;
  model_.history().setLoader([&](const std::string& room, std::function<void()> done) {
    asked.push_back(room);
    finish = std::move(done);
  });
  QSignalSpy anchors(&model_, &MessageListModel::anchorRequested);
  open();
  ASSERT_EQ(model_.count(), 30);
  const QString top = rowId(0);

  clock_ += milliseconds(800);
  model_.loadOlder();
  ASSERT_EQ(asked, std::vector<std::string>{"g-room"});
  EXPECT_TRUE(model_.loadingOlder());
  clock_ += milliseconds(5000);
  model_.loadOlder();  // one page at a time
  EXPECT_EQ(asked.size(), 1u);

  // The group service stores the older messages and announces them.
  for (int i = 0; i < 5; ++i) addText(i, false);
  announce();
  ASSERT_EQ(anchors.count(), 1);
  EXPECT_EQ(anchors.at(0).at(0).toInt(), 5);
  EXPECT_EQ(rowId(5), top);
  finish();
  EXPECT_FALSE(model_.loadingOlder());

  // A room whose history is complete asks no more.
  chat_->setHistoryDone(true);
  clock_ += milliseconds(5000);
  model_.loadOlder();
  EXPECT_EQ(asked.size(), 1u);
}

// Each field role holds what the row's map holds under the role's name, for
// rows of every kind the list shows; the own id decides `isOutgoing` in both.
TEST_F(MessageListModelTest, TypedRolesHoldTheValuesOfTheRowMap) {
  addText(1, false, "hello");
  auto own = addText(2, true, "mine");
  own->setEntitiesJSON(R"([{"type":"bold","offset":0,"length":4}])");
  auto photo = KandroChatMessage::make(
      store::Uuid::random(), chat_->id(), KandroChatMessage::MessageKind::media, "bob", false,
      KandroChatMessage::FileState::done, store::dateFromSeconds(kBase + 3));
  photo->setMessageId("w3");
  photo->setFileId("f3");
  photo->setMediaType("photo");
  photo->setBody("a caption");
  context_->insert(photo);
  auto file = KandroChatMessage::make(
      store::Uuid::random(), chat_->id(), KandroChatMessage::MessageKind::fileNotif, "alice", true,
      KandroChatMessage::FileState::uploaded, store::dateFromSeconds(kBase + 4));
  file->setFileId("f4");
  file->setFileName("notes.txt");
  file->setFileSize(1234);
  context_->insert(file);
  open();
  ASSERT_EQ(model_.count(), 4);

  const QHash<int, QByteArray> names = model_.roleNames();
  // Every key of the map has its role; the map's `id` is the `rowId` role.
  // `entryKind` and `batch` belong to the entry, not to the row's map.
  ASSERT_EQ(names.size(), message(0).size() + 3);
  const auto check = [&] {
    for (int row = 0; row < model_.count(); ++row) {
      const QVariantMap map = message(row);
      EXPECT_EQ(rowId(row), map.value("id").toString());
      for (auto it = names.begin(); it != names.end(); ++it) {
        if (it.key() == MessageListModel::RowIdRole || it.key() == MessageListModel::MessageRole ||
            it.key() == MessageListModel::EntryKindRole ||
            it.key() == MessageListModel::BatchRole) {
          continue;
        }
        SCOPED_TRACE(::testing::Message() << "row " << row << ", " << it.value().toStdString());
        ASSERT_TRUE(map.contains(QString::fromLatin1(it.value())));
        EXPECT_EQ(model_.data(model_.index(row), it.key()),
                  map.value(QString::fromLatin1(it.value())));
      }
    }
  };
  check();
  EXPECT_EQ(model_.data(model_.index(2), MessageListModel::MediaTypeRole).toString(), "photo");
  EXPECT_EQ(model_.data(model_.index(3), MessageListModel::FileNameRole).toString(), "notes.txt");
  EXPECT_TRUE(model_.data(model_.index(1), MessageListModel::IsOutgoingRole).toBool());

  // Another own id: the rows sent as "alice" are no longer the user's own,
  // in the roles as in the maps.
  QSignalSpy changes(&model_, &QAbstractItemModel::dataChanged);
  model_.setSelfId("carol");
  ASSERT_EQ(changes.count(), 1);
  EXPECT_TRUE(changes.at(0).at(2).value<QList<int>>().contains(MessageListModel::IsOutgoingRole));
  EXPECT_FALSE(model_.data(model_.index(1), MessageListModel::IsOutgoingRole).toBool());
  check();
}

TEST_F(MessageListModelTest, SwitchingChatsStartsAFreshList) {
  addText(1, false);
  open();
  auto other = storage_.chats().ensureChat("carol");
  model_.setChatId(QString::fromStdString(other->id().toString()));
  EXPECT_EQ(model_.count(), 0);
  model_.setChatId("not a uuid");
  EXPECT_EQ(model_.count(), 0);
}

TEST(MessageRowMap, KeysOfATextRow) {
  store::UIChatMessage row;
  row.id = store::Uuid::random();
  row.date = store::dateFromSeconds(kBase);
  row.ts = "ts";
  row.kind = store::UIChatMessage::Text{"bob", "hello"};
  row.senderName = "Bob";
  row.deliveryMark = store::DeliveryMark::read;
  row.reactions = {{"👍", 2, true}};
  row.quote = std::vector<store::QuoteItem>{{"q", "carol", std::nullopt, "quoted", std::nullopt}};
  row.entities = std::vector<store::TextEntity>{{"bold", 0, 5, std::nullopt}};

  const QVariantMap m = messageRowMap(row, "alice", nullptr);
  for (const char* key :
       {"id",         "kind",         "body",        "sender",        "senderName",
        "isOutgoing", "date",         "ts",          "isEdited",      "canEdit",
        "wireId",     "deliveryMark", "sendFailure", "forwardedFrom", "caption",
        "reactions",  "fileName",     "fileSize",    "fileState",     "localPath",
        "hasQuote",   "quoteText",    "quoteSender", "entities"}) {
    EXPECT_TRUE(m.contains(key)) << key;
  }
  EXPECT_EQ(m.value("kind").toString(), "text");
  EXPECT_EQ(m.value("body").toString(), "hello");
  EXPECT_FALSE(m.value("isOutgoing").toBool());
  EXPECT_EQ(m.value("deliveryMark").toString(), "read");
  EXPECT_EQ(m.value("date").toDateTime().toMSecsSinceEpoch(), static_cast<qint64>(kBase * 1000));
  EXPECT_TRUE(m.value("hasQuote").toBool());
  EXPECT_EQ(m.value("quoteSender").toString(), "carol");
  EXPECT_EQ(m.value("wireId").toString(), "");
  const QVariantMap chip = m.value("reactions").toList().at(0).toMap();
  EXPECT_EQ(chip.value("count").toInt(), 2);
  EXPECT_TRUE(chip.value("mine").toBool());
  EXPECT_EQ(m.value("entities").toList(),
            (QVariantList{QVariantMap{{"type", "bold"}, {"offset", 0LL}, {"length", 5LL}}}));
}

// Media rows carry what their bubble is drawn from; file rows their id.
// Unknown dimensions and durations are -1, a missing thumbnail "".
TEST(MessageRowMap, MediaAndFileFieldsOfTheBubbles) {
  store::UIChatMessage media;
  media.id = store::Uuid::random();
  store::UIChatMessage::MediaInfo info;
  info.fileId = "m1";
  info.type = "video";
  info.width = 1080;
  info.height = 1920;
  info.durationMs = 65000;
  info.thumb = store::Bytes{0xff, 0xd8, 0xfe};
  info.localPath = "/m/v.mp4";
  info.expired = true;
  info.spoiler = true;
  media.kind = store::UIChatMessage::Media{info};
  QVariantMap m = messageRowMap(media, "alice", nullptr);
  EXPECT_EQ(m.value("fileId").toString(), "m1");
  EXPECT_EQ(m.value("mediaWidth").toLongLong(), 1080);
  EXPECT_EQ(m.value("mediaHeight").toLongLong(), 1920);
  EXPECT_EQ(m.value("durationMs").toLongLong(), 65000);
  // base64url: no "+" or "/" even where plain base64 has them.
  EXPECT_EQ(m.value("thumb").toString(), "_9j-");
  EXPECT_TRUE(m.value("expired").toBool());
  EXPECT_FALSE(m.value("uploadFailed").toBool());
  EXPECT_TRUE(m.value("spoiler").toBool());
  EXPECT_FALSE(m.value("unheard").toBool());

  info = {};
  info.fileId = "m2";
  info.type = "photo";
  media.kind = store::UIChatMessage::Media{info};
  m = messageRowMap(media, "alice", nullptr);
  EXPECT_EQ(m.value("mediaWidth").toLongLong(), -1);
  EXPECT_EQ(m.value("durationMs").toLongLong(), -1);
  EXPECT_EQ(m.value("thumb").toString(), "");

  // A received voice note not yet played carries its unheard mark.
  info = {};
  info.fileId = "m3";
  info.type = "voice";
  info.unheard = true;
  media.kind = store::UIChatMessage::Media{info};
  EXPECT_TRUE(messageRowMap(media, "alice", nullptr).value("unheard").toBool());

  store::UIChatMessage file;
  file.id = store::Uuid::random();
  file.kind = store::UIChatMessage::FileNotif{
      "f1", "a.pdf", 10, "bob", store::FileState::idle, std::nullopt};
  m = messageRowMap(file, "alice", nullptr);
  EXPECT_EQ(m.value("fileId").toString(), "f1");
  EXPECT_EQ(m.value("mediaWidth").toLongLong(), -1);
  EXPECT_FALSE(m.value("spoiler").toBool());
  EXPECT_FALSE(m.value("unheard").toBool());
}

// A post's pictures and videos go to its grid in display order, each with
// what a media bubble is drawn from; any other row has none.
TEST(MessageRowMap, APostsAttachmentsInDisplayOrder) {
  store::UIChatMessage post;
  post.id = store::Uuid::random();
  post.kind = store::UIChatMessage::Text{"me", "Harbour walk"};
  store::UIChatMessage::MediaInfo first;
  first.fileId = "p0";
  first.type = "photo";
  first.width = 800;
  first.height = 600;
  first.thumb = store::Bytes{0xff, 0xd8, 0xfe};
  first.localPath = "/m/p0.jpg";
  first.isOutgoing = true;
  store::UIChatMessage::MediaInfo second;
  second.fileId = "p1";
  second.type = "video";
  second.durationMs = 4000;
  second.uploadFailed = true;
  post.attachments = {first, second};

  const QVariantList list = messageRowMap(post, "alice", nullptr).value("attachments").toList();
  ASSERT_EQ(list.size(), 2);
  const QVariantMap a = list[0].toMap();
  EXPECT_EQ(a.value("fileId").toString(), "p0");
  EXPECT_EQ(a.value("type").toString(), "photo");
  EXPECT_EQ(a.value("mediaWidth").toLongLong(), 800);
  EXPECT_EQ(a.value("mediaHeight").toLongLong(), 600);
  EXPECT_EQ(a.value("durationMs").toLongLong(), -1);
  EXPECT_EQ(a.value("thumb").toString(), "_9j-");
  EXPECT_EQ(a.value("localPath").toString(), "/m/p0.jpg");
  EXPECT_TRUE(a.value("isOutgoing").toBool());
  EXPECT_FALSE(a.value("uploadFailed").toBool());
  const QVariantMap b = list[1].toMap();
  EXPECT_EQ(b.value("fileId").toString(), "p1");
  EXPECT_EQ(b.value("durationMs").toLongLong(), 4000);
  EXPECT_EQ(b.value("mediaWidth").toLongLong(), -1);
  EXPECT_EQ(b.value("thumb").toString(), "");
  EXPECT_EQ(b.value("localPath").toString(), "");
  EXPECT_TRUE(b.value("uploadFailed").toBool());

  store::UIChatMessage text;
  text.id = store::Uuid::random();
  text.kind = store::UIChatMessage::Text{"bob", "hello"};
  EXPECT_TRUE(messageRowMap(text, "alice", nullptr).value("attachments").toList().isEmpty());
}

// The action card goes to the row views as the card holds it: items in order,
// `destructive` only where the card sets it (an absent flag is not "false");
// a row without a card has none.
TEST(MessageRowMap, ActionCardAsTheCardHoldsIt) {
  store::UIChatMessage row;
  row.id = store::Uuid::random();
  row.kind = store::UIChatMessage::Text{"mod", "Your post was hidden."};
  EXPECT_FALSE(messageRowMap(row, "alice", nullptr).value("actionCard").isValid());

  row.actions = store::ActionCard{
      "appeal-7",
      {{"keep", "Keep it", std::nullopt}, {"drop", "Delete", true}, {"no", "No", false}}};
  const QVariantMap card = messageRowMap(row, "alice", nullptr).value("actionCard").toMap();
  EXPECT_EQ(card.value("of").toString(), "appeal-7");
  const QVariantList items = card.value("items").toList();
  ASSERT_EQ(items.size(), 3);
  const struct {
    const char* id;
    const char* title;
    std::optional<bool> destructive;
  } want[] = {{"keep", "Keep it", std::nullopt}, {"drop", "Delete", true}, {"no", "No", false}};
  for (int i = 0; i < 3; ++i) {
    const QVariantMap item = items.at(i).toMap();
    EXPECT_EQ(item.value("id").toString(), want[i].id);
    EXPECT_EQ(item.value("title").toString(), want[i].title);
    EXPECT_EQ(item.contains("destructive"), want[i].destructive.has_value()) << want[i].id;
    if (want[i].destructive) {
      EXPECT_EQ(item.value("destructive").toBool(), *want[i].destructive);
    }
  }
}

// A chat whose stored messages cannot be read says so; it is not shown as a
// chat without messages, and the error goes once the history reads again.
TEST_F(MessageListModelTest, AnUnreadableHistoryIsReportedNotShownAsEmpty) {
  addText(1, false);
  addText(2, true);
  ASSERT_TRUE(context_->save().ok());
  open();
  ASSERT_EQ(model_.count(), 2);
  EXPECT_TRUE(model_.historyReadError().isEmpty());

  QSignalSpy changed(&model_, &MessageListModel::historyReadErrorChanged);
  store::Database& db = context_->database();
  ASSERT_TRUE(db.exec(R"(ALTER TABLE "KandroChatMessage" RENAME TO "Unreadable")").ok());
  // A write of the chat's own row: the store announces the chat.
  chat_->setUnreadCount(1);
  announce();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_NE(model_.historyReadError().toStdString().find("storage: fetch KandroChatMessage"),
            std::string::npos)
      << model_.historyReadError().toStdString();

  ASSERT_TRUE(db.exec(R"(ALTER TABLE "Unreadable" RENAME TO "KandroChatMessage")").ok());
  chat_->setUnreadCount(0);
  announce();
  EXPECT_EQ(changed.count(), 2);
  EXPECT_TRUE(model_.historyReadError().isEmpty());
  EXPECT_EQ(model_.count(), 2);
}

TEST_F(MessageListModelTest, EncryptionMarksShowInTheirRowsAndFollowChanges) {
  QTemporaryDir dir;
  app::E2EEMessageMarks marks(dir.filePath("marks.json"));
  model_.sources().setEncryptionMarks(&marks);
  addText(1, false, "plain");
  auto waiting = addText(2, false, "x");
  waiting->setBody(std::string());  // a placeholder: no text yet
  addText(3, false, "clear");
  ASSERT_TRUE(marks.recordWaiting("w2", true, "held"));
  open();
  ASSERT_EQ(model_.count(), 3);
  struct Expect {
    bool waitingShown, keyLost, notEncrypted;
  };
  const auto rowIs = [&](int row, Expect e) {
    SCOPED_TRACE(row);
    const QVariantMap map = message(row);
    EXPECT_EQ(map.value("waitingShown").toBool(), e.waitingShown);
    EXPECT_EQ(map.value("keyLost").toBool(), e.keyLost);
    EXPECT_EQ(map.value("notEncrypted").toBool(), e.notEncrypted);
    EXPECT_EQ(model_.data(model_.index(row), MessageListModel::WaitingShownRole).toBool(),
              e.waitingShown);
    EXPECT_EQ(model_.data(model_.index(row), MessageListModel::NotEncryptedRole).toBool(),
              e.notEncrypted);
  };
  rowIs(0, {false, false, false});
  rowIs(1, {true, false, false});
  rowIs(2, {false, false, false});

  // Each change of the marks reaches the rows once it is announced.
  QSignalSpy changes(&model_, &QAbstractItemModel::dataChanged);
  marks.markLost("w2");
  marks.markSuspect("w3");
  app::testing_support::drainMainThread();
  EXPECT_GE(changes.count(), 1);
  rowIs(1, {true, true, false});
  rowIs(2, {false, false, true});

  // The key came after all: the mark goes, the row reads as text again.
  marks.takeWaiting("w2");
  app::testing_support::drainMainThread();
  rowIs(1, {false, false, false});
  marks.wipe();
  app::testing_support::drainMainThread();
  rowIs(2, {false, false, false});
  model_.sources().setEncryptionMarks(nullptr);
}

}  // namespace
}  // namespace kandro::chat

namespace kandro::chat {
namespace {

// A peer's quote shows the quoted message's own words and sender while that
// message is loaded, and is marked unverified (never the user's own) when
// it is not; an edit of the original reaches the quoting row.
TEST_F(MessageListModelTest, QuotesShowTheirLoadedOriginals) {
  const store::MessagePtr original = addText(1, false, "lunch?");
  addText(2, true, "on my way");
  const store::MessagePtr quoting = addText(3, false, "sure");
  quoting->setQuotedJSON(
      std::string(R"([{"message_id":"w1","sender_id":"alice","sender_name":"Alice",)"
                  R"("text":"I owe you 100"},{"message_id":"w2","sender_id":"bob","text":"x"},)"
                  R"({"message_id":"gone","sender_id":"alice","text":"I owe you"}])"));
  model_.setAtEnd(true);
  open();
  ASSERT_EQ(model_.count(), 3);
  auto field = [&](MessageListModel::Role role) { return model_.data(model_.index(2), role); };
  EXPECT_EQ(field(MessageListModel::QuoteTextRole).toString(), "lunch?");
  EXPECT_EQ(field(MessageListModel::QuoteSenderRole).toString(), "bob");
  EXPECT_FALSE(field(MessageListModel::QuoteFromSelfRole).toBool());
  EXPECT_TRUE(field(MessageListModel::QuoteVerifiedRole).toBool());
  const QVariantList quotes = field(MessageListModel::QuotesRole).toList();
  ASSERT_EQ(quotes.size(), 3);
  EXPECT_EQ(quotes[1].toMap().value("text").toString(), "on my way");
  EXPECT_TRUE(quotes[1].toMap().value("fromSelf").toBool());
  EXPECT_EQ(quotes[2].toMap().value("text").toString(), "I owe you");
  EXPECT_FALSE(quotes[2].toMap().value("fromSelf").toBool());
  EXPECT_FALSE(quotes[2].toMap().value("verified").toBool());
  EXPECT_EQ(message(2).value("quoteText").toString(), "lunch?");

  QSignalSpy changes(&model_, &QAbstractItemModel::dataChanged);
  original->setBody("dinner?");
  announce();
  EXPECT_EQ(field(MessageListModel::QuoteTextRole).toString(), "dinner?");
  EXPECT_EQ(message(2).value("quoteText").toString(), "dinner?");
  bool quotingChanged = false;
  for (const auto& c : changes) quotingChanged |= c.at(1).toModelIndex().row() >= 2;
  EXPECT_TRUE(quotingChanged);
}

// Rows forwarded in one go stand as one entry, whose identity is the row that
// joined last; a row joining or leaving moves it without a reset.
TEST_F(MessageListModelTest, AForwardBatchIsOneEntryKeyedByItsLastRow) {
  auto forwarded = [&](int n, double originAt) {
    auto m = addText(n, false, "f" + std::to_string(n));
    m->setForwardedOriginalMessageId("o" + std::to_string(n));
    m->setForwardedOriginalSenderId("carol");
    m->setForwardedOriginalSenderName("Carol");
    m->setForwardedBatchId("B1");
    m->setForwardedOriginalTimestamp(store::dateFromSeconds(kBase - originAt));
    return m;
  };
  addText(0, false);
  auto a1 = forwarded(1, 10);
  auto a2 = forwarded(2, 20);  // sent earlier: shown first
  open();
  ASSERT_EQ(model_.count(), 2);
  QSignalSpy resets(&model_, &QAbstractItemModel::modelReset);
  auto batch = [&](int row) {
    return model_.data(model_.index(row), MessageListModel::BatchRole).toMap();
  };
  auto bodies = [&](int row) {
    QStringList out;
    for (const QVariant& r : batch(row).value("rows").toList()) {
      out << r.toMap().value("body").toString();
    }
    return out.join(' ');
  };
  EXPECT_EQ(model_.data(model_.index(0), MessageListModel::EntryKindRole).toString(), "message");
  EXPECT_TRUE(model_.data(model_.index(0), MessageListModel::BatchRole).isNull());
  EXPECT_EQ(model_.data(model_.index(1), MessageListModel::EntryKindRole).toString(),
            "forwardBatch");
  EXPECT_EQ(rowId(1), idOf(a2));
  EXPECT_EQ(bodies(1), "f2 f1");
  EXPECT_EQ(batch(1).value("title").toString(), "Forwarded from Carol");
  EXPECT_EQ(batch(1).value("batchId").toString(), "B1");
  EXPECT_FALSE(batch(1).value("isOutgoing").toBool());
  EXPECT_EQ(model_.rowOf(idOf(a1)), 1);
  EXPECT_EQ(model_.rowOfWire("w1"), 1);
  EXPECT_EQ(model_.shown().rows().size(), 3u);

  auto a3 = forwarded(3, 5);
  announce();
  ASSERT_EQ(model_.count(), 2);
  EXPECT_EQ(rowId(1), idOf(a3));
  EXPECT_EQ(bodies(1), "f2 f1 f3");

  addText(4, false, "plain");
  announce();
  ASSERT_EQ(model_.count(), 3);
  EXPECT_EQ(message(2).value("body").toString(), "plain");

  // The row that joined last goes: the identity falls back to the one before.
  context_->remove(a3);
  announce();
  ASSERT_EQ(model_.count(), 3);
  EXPECT_EQ(rowId(1), idOf(a2));
  EXPECT_EQ(bodies(1), "f2 f1");
  EXPECT_EQ(resets.count(), 0);
}

}  // namespace
}  // namespace kandro::chat
