#include <gtest/gtest.h>

#include <array>

#include "app/chat/chatlist/chat_list_test_support.h"
#include "app/chat/shared/reload_throttle.h"
#include "app/chat/shared/shared_media_list_model.h"
#include "app/chat/shared/shared_media_rows_model.h"
#include "app/chat/shared/shared_media_selection.h"
#include "app/chat/shared/shared_section.h"
#include "app/state/manual_clock.h"

namespace kandro::chat {
namespace {

using store::KandroChatMessage;
using store::UIChatMessage;
using MK = KandroChatMessage::MessageKind;
using Entry = SharedMediaSelection::MenuEntry;

UIChatMessage mediaRow(const std::string& type) {
  UIChatMessage r;
  r.id = store::Uuid::random();
  UIChatMessage::Media m;
  m.info.type = type;
  r.kind = m;
  return r;
}

UIChatMessage rowOf(UIChatMessage::Kind kind) {
  UIChatMessage r;
  r.id = store::Uuid::random();
  r.kind = std::move(kind);
  return r;
}

TEST(SharedSection, EachRowBelongsToAtMostOneSectionByExactType) {
  struct Case {
    const char* name;
    UIChatMessage row;
    std::optional<SharedSection> section;
  };
  const std::array cases = {
      Case{"photo", mediaRow("photo"), SharedSection::media},
      Case{"video", mediaRow("video"), SharedSection::media},
      Case{"gif", mediaRow("gif"), SharedSection::gifs},
      Case{"voice is a recording, not a file", mediaRow("voice"), SharedSection::recordings},
      Case{"video note", mediaRow("video_note"), SharedSection::recordings},
      Case{"sticker", mediaRow("sticker"), std::nullopt},
      Case{"type compared exactly", mediaRow("Photo"), std::nullopt},
      Case{"file notice", rowOf(UIChatMessage::FileNotif{"f", "a.pdf", 3, "bob", {}, {}}),
           SharedSection::files},
      Case{"ready file named like a picture", rowOf(UIChatMessage::FileReady{"x.jpg", "/t/x.jpg"}),
           SharedSection::files},
      Case{"text", rowOf(UIChatMessage::Text{"bob", "hi"}), std::nullopt},
      Case{"system", rowOf(UIChatMessage::System{"joined"}), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sectionOf(c.row), c.section);
    int in = 0;
    for (SharedSection s : kSharedSections) in += includes(s, c.row) ? 1 : 0;
    EXPECT_EQ(in, c.section ? 1 : 0);
  }
}

TEST(SharedSection, RawValuesAndCounts) {
  for (SharedSection s : kSharedSections) {
    EXPECT_EQ(sharedSectionFromRaw(rawValue(s)), s);
  }
  for (const char* odd : {"", "Media", "gif", "stickers", "files "}) {
    EXPECT_FALSE(sharedSectionFromRaw(odd)) << odd;
  }
  const std::vector<UIChatMessage> rows = {
      mediaRow("photo"),   mediaRow("voice"),
      mediaRow("sticker"), mediaRow("gif"),
      mediaRow("video"),   rowOf(UIChatMessage::FileReady{"v.ogg", "/v.ogg"}),
      mediaRow("sticker"), mediaRow("video_note")};
  EXPECT_EQ(sharedCounts(rows), (std::array<int, 4>{2, 1, 2, 1}));
  EXPECT_EQ(sharedCounts({}), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(SharedSection, TileSideHasAFloorOfSixty) {
  struct Case {
    double width;
    double side;
  };
  for (const auto& c : std::array<Case, 4>{{{100, 60}, {400, 132}, {0, 60}, {184, 60}}}) {
    EXPECT_DOUBLE_EQ(sharedTileSide(c.width), c.side) << c.width;
  }
}

class SelectionTest : public ::testing::Test {
 protected:
  store::Uuid a = store::Uuid::random(), b = store::Uuid::random(), c = store::Uuid::random();
  SharedMediaSelection sel;
};

TEST_F(SelectionTest, LongPressSelectsOnlyThePressedItemAndOnlyWhileBrowsing) {
  sel.toggle(a);  // left over from elsewhere
  sel.beginSelection(b);
  EXPECT_TRUE(sel.selecting());
  EXPECT_EQ(sel.selected(), std::set<store::Uuid>{b});
  sel.beginSelection(c);
  EXPECT_EQ(sel.selected(), std::set<store::Uuid>{b});
  // The item menu's "Select" adds to the selection.
  sel.selectItem(a);
  EXPECT_EQ(sel.selected(), (std::set<store::Uuid>{a, b}));
  // Two toggles leave an item as it was.
  sel.toggle(c);
  sel.toggle(c);
  EXPECT_EQ(sel.selected(), (std::set<store::Uuid>{a, b}));
}

TEST_F(SelectionTest, HeaderMenuFollowsTheMode) {
  EXPECT_EQ(sel.headerMenu(), (std::vector<Entry>{Entry::select, Entry::deleteAll}));
  sel.startSelecting();
  EXPECT_EQ(sel.headerMenu(), std::vector<Entry>{Entry::cancel});
  sel.confirmSelected();  // nothing selected: nothing to confirm
  EXPECT_FALSE(sel.toDelete());
  for (const auto& id : {a, b, c}) sel.toggle(id);
  EXPECT_EQ(sel.headerMenu(), (std::vector<Entry>{Entry::deleteSelected, Entry::cancel}));
  sel.confirmSelected();
  ASSERT_TRUE(sel.toDelete());
  EXPECT_EQ(sel.toDelete()->size(), 3u);
  sel.cancel();
  EXPECT_FALSE(sel.selecting());
  EXPECT_TRUE(sel.selected().empty());
}

TEST_F(SelectionTest, DismissingKeepsTheSelectionAndADeletionEndsIt) {
  sel.beginSelection(a);
  sel.toggle(b);
  sel.confirmItem(c);
  EXPECT_EQ(sel.toDelete(), std::set<store::Uuid>{c});
  sel.dismissConfirmation();
  EXPECT_FALSE(sel.toDelete());
  EXPECT_TRUE(sel.selecting());
  EXPECT_EQ(sel.selected(), (std::set<store::Uuid>{a, b}));
  // Nothing waits: a deletion changes nothing.
  EXPECT_FALSE(sel.takeDeletion());
  EXPECT_TRUE(sel.selecting());

  sel.confirmAll({a, b, c});
  const auto taken = sel.takeDeletion();
  EXPECT_EQ(taken, (std::set<store::Uuid>{a, b, c}));
  EXPECT_FALSE(sel.selecting());
  EXPECT_TRUE(sel.selected().empty());
  EXPECT_FALSE(sel.toDelete());
}

TEST(ReloadThrottle, ABurstGivesOneReloadAtOnceAndOneAtTheIntervalsEnd) {
  state::testing::ManualClock clock(store::dateFromSeconds(1'000));
  int reloads = 0;
  ReloadThrottle throttle(clock, 0.4, [&] { ++reloads; });
  throttle.notice();
  EXPECT_EQ(reloads, 1);
  for (int i = 0; i < 10; ++i) {
    clock.advance(0.03);
    throttle.notice();
  }
  EXPECT_EQ(reloads, 1);
  EXPECT_TRUE(throttle.pending());
  clock.advance(0.099);
  EXPECT_EQ(reloads, 1);
  clock.advance(0.002);
  EXPECT_EQ(reloads, 2);
  EXPECT_FALSE(throttle.pending());
  // Quiet for longer than the interval: the next notice reloads at once.
  clock.advance(1.0);
  throttle.notice();
  EXPECT_EQ(reloads, 3);
  // A reload by other means restarts the interval.
  clock.advance(1.0);
  throttle.reloaded();
  throttle.notice();
  EXPECT_EQ(reloads, 3);
  clock.advance(0.4);
  EXPECT_EQ(reloads, 4);
}

// The models over the real chat view model and app state.
class SharedMediaModelsTest : public testing::ChatListFixture {
 protected:
  void SetUp() override {
    ChatListFixture::SetUp();
    chat_ = addChat("bob", "Bob", 100);
    appVM_->reloadChats();
    chatId_ = QString::fromStdString(chat_->id().toString());
  }

  store::MessagePtr add(MK kind, const std::string& type, int n) {
    auto m = KandroChatMessage::make(store::Uuid::random(), chat_->id(), kind, "bob", false,
                                     KandroChatMessage::FileState::idle,
                                     store::dateFromSeconds(1'000'000 + n));
    m->setMessageId("w" + std::to_string(n));
    m->setFileId("f" + std::to_string(n));
    if (kind == MK::media) m->setMediaType(type);
    if (kind == MK::fileNotif) m->setFileName("doc" + std::to_string(n) + ".pdf");
    context_->insert(m);
    return m;
  }

  std::unique_ptr<SharedMediaListModel> list(const char* section) {
    auto m = std::make_unique<SharedMediaListModel>();
    m->setStorage(&storage_);
    m->setClock(clock_);
    m->setAppViewModel(appVM_.get());
    m->setChatViewModel(vm_.get());
    m->setChatId(chatId_);
    m->setSection(section);
    return m;
  }

  std::vector<store::Uuid> ids(const SharedMediaListModel& m) {
    std::vector<store::Uuid> out;
    for (const auto& r : m.items()) out.push_back(r.id);
    return out;
  }

  QString idOf(const store::MessagePtr& m) { return QString::fromStdString(m->id().toString()); }

  store::ChatPtr chat_;
  QString chatId_;
  std::shared_ptr<state::testing::ManualClock> clock_ =
      std::make_shared<state::testing::ManualClock>(store::dateFromSeconds(5'000));
};

TEST_F(SharedMediaModelsTest, RowsCountEachSectionOnlyWhenLoaded) {
  add(MK::media, "photo", 1);
  add(MK::media, "voice", 2);
  add(MK::media, "sticker", 3);
  add(MK::media, "video_note", 4);
  add(MK::fileNotif, "", 5);
  add(MK::text, "", 6);
  ASSERT_TRUE(context_->save().ok());

  SharedMediaRowsModel rows;
  QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
  rows.setStorage(&storage_);
  rows.setAppViewModel(appVM_.get());
  rows.setChatViewModel(vm_.get());
  rows.setChatId(chatId_);
  ASSERT_EQ(rows.rowCount(), 4);
  auto at = [&](int i, int role) { return rows.data(rows.index(i), role); };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(at(i, SharedMediaRowsModel::CountRole).toInt(), 0);
    EXPECT_FALSE(at(i, SharedMediaRowsModel::EnabledRole).toBool());
  }
  rows.loadCounts();
  EXPECT_EQ(rows.counts(), (std::array<int, 4>{1, 0, 2, 1}));
  EXPECT_EQ(at(1, SharedMediaRowsModel::SectionRole).toString(), "gifs");
  EXPECT_FALSE(at(1, SharedMediaRowsModel::EnabledRole).toBool());
  EXPECT_TRUE(at(2, SharedMediaRowsModel::EnabledRole).toBool());
  EXPECT_EQ(at(3, SharedMediaRowsModel::IconRole).toString(), "doc");
  EXPECT_EQ(at(0, SharedMediaRowsModel::TitleRole).toString(), "Photos and Videos");
}

TEST_F(SharedMediaModelsTest, ListShowsItsSectionNewestFirstAndDeletesAllOfItOnlyForMe) {
  auto older = add(MK::media, "photo", 1);
  auto gif = add(MK::media, "gif", 2);
  auto newer = add(MK::media, "video", 3);
  add(MK::media, "sticker", 4);
  ASSERT_TRUE(context_->save().ok());
  auto m = list("media");
  QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(m->count(), 0);
  m->reload();
  EXPECT_EQ(ids(*m), (std::vector<store::Uuid>{newer->id(), older->id()}));
  EXPECT_TRUE(m->isGrid());
  // Not connected: "for everyone" is not offered and not carried out.
  EXPECT_FALSE(m->canDeleteForEveryone());
  m->deletion()->confirmAll();
  EXPECT_EQ(m->deletion()->deleteCount(), 2);
  EXPECT_FALSE(m->deletion()->performDelete("for_everyone"));
  EXPECT_TRUE(m->deletion()->confirming());
  EXPECT_EQ(m->count(), 2);
  EXPECT_FALSE(m->deletion()->performDelete("for_someone"));
  EXPECT_TRUE(m->deletion()->performDelete("for_me"));
  EXPECT_FALSE(m->deletion()->confirming());
  EXPECT_EQ(m->count(), 0);
  // The chat's other sections keep their items.
  const auto left =
      storage_.messages().messages(std::set<store::Uuid>{older->id(), gif->id(), newer->id()});
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->id(), gif->id());
}

TEST_F(SharedMediaModelsTest, ConnectedDeletionForEveryoneRemovesTheRowAndTellsThePeer) {
  auto photo = add(MK::media, "photo", 1);
  ASSERT_TRUE(context_->save().ok());
  testing::connectAs(*vm_, "me");
  auto m = list("media");
  m->reload();
  ASSERT_TRUE(m->canDeleteForEveryone());
  m->deletion()->confirmItem(idOf(photo));
  EXPECT_EQ(m->deletion()->deleteCount(), 1);
  EXPECT_TRUE(m->deletion()->performDelete("for_everyone"));
  EXPECT_EQ(m->count(), 0);
  EXPECT_TRUE(storage_.messages().messages(std::set<store::Uuid>{photo->id()}).empty());
  const auto calls = lastClient().calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "delete|bob|w1|for_everyone"), calls.end());
}

TEST_F(SharedMediaModelsTest, DeletingTheSelectionEndsSelectionMode) {
  auto a = add(MK::media, "voice", 1);
  auto b = add(MK::media, "voice", 2);
  auto c = add(MK::media, "video_note", 3);
  ASSERT_TRUE(context_->save().ok());
  auto m = list("recordings");
  m->reload();
  ASSERT_EQ(m->count(), 3);
  EXPECT_FALSE(m->isGrid());
  m->deletion()->beginSelection(idOf(a));
  m->deletion()->toggle(idOf(c));
  m->deletion()->toggle("not-a-row");
  EXPECT_EQ(m->deletion()->selectedCount(), 2);
  EXPECT_EQ(m->deletion()->headerMenu(), (QStringList{"deleteSelected", "cancel"}));
  EXPECT_TRUE(m->data(m->index(0), SharedMediaListModel::SelectedRole).toBool());  // c, newest
  EXPECT_FALSE(m->data(m->index(1), SharedMediaListModel::SelectedRole).toBool());
  m->deletion()->confirmSelected();
  m->deletion()->dismissConfirmation();
  EXPECT_TRUE(m->deletion()->selecting());
  m->deletion()->confirmSelected();
  EXPECT_TRUE(m->deletion()->performDelete("for_me"));
  EXPECT_FALSE(m->deletion()->selecting());
  EXPECT_EQ(m->deletion()->selectedCount(), 0);
  EXPECT_EQ(ids(*m), std::vector<store::Uuid>{b->id()});
}

TEST_F(SharedMediaModelsTest, ChangeNoticesReloadAtMostOncePerInterval) {
  add(MK::media, "photo", 1);
  ASSERT_TRUE(context_->save().ok());
  auto m = list("media");
  m->reload();
  ASSERT_EQ(m->reloadCount(), 1);
  add(MK::media, "photo", 2);
  ASSERT_TRUE(context_->save().ok());
  for (int i = 0; i < 20; ++i) {
    emit vm_->messagesChanged();
    emit vm_->transfersChanged();
  }
  EXPECT_EQ(m->reloadCount(), 1);
  clock_->advance(0.4);
  EXPECT_EQ(m->reloadCount(), 2);
  EXPECT_EQ(m->count(), 2);
  // Another chat's change is not this list's.
  clock_->advance(1);
  const store::ChatPtr other = storage_.chats().ensureChat("carol");
  other->setUnreadCount(2);
  ASSERT_TRUE(context_->save().ok());
  EXPECT_EQ(m->reloadCount(), 2);
  add(MK::media, "photo", 3);
  ASSERT_TRUE(context_->save().ok());
  EXPECT_EQ(m->reloadCount(), 3);
}

TEST_F(SharedMediaModelsTest, FilesOpenTheirStoredOrDownloadedPathOnly) {
  auto stored = add(MK::fileNotif, "", 1);
  QFile file(dir_.path() + "/a.pdf");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  stored->setFilePath((dir_.path() + "/a.pdf").toStdString());
  stored->setFileState(KandroChatMessage::FileState::done);
  auto missing = add(MK::fileNotif, "", 2);
  ASSERT_TRUE(context_->save().ok());
  auto m = list("files");
  std::vector<QString> opened;
  m->setFileOpener([&](const QString& p) { opened.push_back(p); });
  m->reload();
  ASSERT_EQ(m->count(), 2);
  EXPECT_TRUE(m->openFile(idOf(stored)));
  EXPECT_FALSE(m->openFile(idOf(missing)));
  EXPECT_EQ(opened, std::vector<QString>{dir_.path() + "/a.pdf"});

  UIChatMessage voice = mediaRow("voice");
  EXPECT_FALSE(sharedFilePath(voice, [](const std::string&) { return std::string("/x"); }));
  UIChatMessage notice = rowOf(UIChatMessage::FileNotif{"f9", "b.pdf", 1, "bob", {}, {}});
  EXPECT_EQ(sharedFilePath(notice, [](const std::string& id) { return "/dl/" + id; }), "/dl/f9");
}

}  // namespace
}  // namespace kandro::chat
