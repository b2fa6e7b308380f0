// The contact list on the real app state and store.
#include "app/contacts/contact_list_model.h"

#include <algorithm>

#include <QSignalSpy>

#include "app/contacts/contacts_vm_fixture.h"
#include "app/store/store_changes_test_support.h"

namespace kandro::contacts {
namespace {

using testing_support::ContactsVmTest;
using testing_support::waitUntil;

class ContactListModelTest : public ContactsVmTest {
 protected:
  void SetUp() override {
    ContactsVmTest::SetUp();
    model_ = std::make_unique<ContactListModel>();
    tester_ = std::make_unique<QAbstractItemModelTester>(
        model_.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    model_->setStorage(&storage_);
    model_->setNotices(&notices_);
    model_->setSync(device_->sync.get());
    model_->setAppViewModel(appVM_.get());
    model_->setChatViewModel(vm_.get());
    model_->search().setSearchUsers(
        [this](std::int64_t, const std::string& text) { searches.push_back(text); });
  }
  void TearDown() override {
    tester_.reset();
    model_.reset();
    ContactsVmTest::TearDown();
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (int i = 0; i < model_->rowCount(); ++i) {
      out.push_back(model_->index(i).data(ContactListModel::TitleRole).toString().toStdString());
    }
    return out;
  }
  std::unique_ptr<ContactListModel> model_;
  std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST_F(ContactListModelTest, FiltersByNameInAnyCaseAndByIdLowerCased) {
  EXPECT_EQ(model_->content(), ContactListModel::Content::Empty);
  addContact("anna_s", "Anna", "Smith");
  addContact("zed_9", std::nullopt);
  addContact("bo", "bob");
  struct Case {
    const char* text;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"", {"zed_9", "Anna Smith", "bob"}}, {"SMI", {"Anna Smith"}}, {"ZED", {"zed_9"}},
      {"_", {"zed_9", "Anna Smith"}},       {" ", {"Anna Smith"}},   {"nobody", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    model_->setSearchText(c.text);
    EXPECT_EQ(titles(), c.rows);
  }
  EXPECT_EQ(model_->content(), ContactListModel::Content::NoResults);
  EXPECT_EQ(model_->index(0, 0).isValid(), false);
  model_->setSearchText("");
  EXPECT_EQ(model_->index(2).data(ContactListModel::InitialRole).toString(), "b");
}

TEST_F(ContactListModelTest, SearchesTheServiceOnceAfterThePause) {
  connect();
  model_->setSearchText("ALI");
  EXPECT_FALSE(model_->search().pending());
  model_->setSearchText("ALIC");
  EXPECT_TRUE(model_->search().pending());
  ASSERT_TRUE(waitUntil([&] { return !searches.empty(); }));
  EXPECT_EQ(searches, std::vector<std::string>{"alic"});

  // A fifth letter within the pause replaces the pending query.
  model_->setSearchText(" ALICE ");
  model_->setSearchText(" ALICE X");
  ASSERT_TRUE(waitUntil([&] { return searches.size() == 2; }));
  EXPECT_EQ(searches.back(), "alice x");
  EXPECT_FALSE(model_->search().pending());

  // Trimmed to three: nothing goes out, the results go at once.
  answerSearch({"alice"});
  model_->setSearchText("  ali ");
  EXPECT_FALSE(model_->search().pending());
  EXPECT_TRUE(appVM_->search().users().empty());
}

TEST_F(ContactListModelTest, StoredContactsAreNotListedAsAlsoOnKandro) {
  addContact("alice", "Alice");
  model_->setSearchText("ali");
  answerSearch({"alicia", "alice", "me"});
  EXPECT_EQ(model_->alsoOnKandro(), (QStringList{"alicia", "me"}));
  model_->setSearchText("zzzz");
  EXPECT_EQ(model_->content(), ContactListModel::Content::List);
}

TEST_F(ContactListModelTest, DeletingDetachesChatsAndGoesToTheSync) {
  auto ann = addContact("ann", "Ann", "Lee");
  store::ChatPtr chat = storage_.chats().ensureChat("ann");
  chat->setContactId(ann->id());
  chat->setTitle("Ann Lee");
  (void)storage_.checkedSave();
  store::testing::AnnouncedChats updated(storage_);
  device_->nowMs = 42;

  model_->deleteContact(QString::fromStdString(ann->id().toString()));

  EXPECT_EQ(model_->rowCount(), 0);
  EXPECT_FALSE(storage_.chats().contact("ann"));
  EXPECT_EQ(chat->contactId(), std::nullopt);
  EXPECT_EQ(chat->title(), "ann");
  EXPECT_EQ(device_->sync->pendingDeletes(), (PendingDeletes{{"ann", 42}}));
  EXPECT_EQ(updated.contactWrites(), 1);
}

TEST_F(ContactListModelTest, ReloadsWhenTheStoreAnnouncesAContactWrittenElsewhere) {
  addContact("ann", "Ann");
  // Written straight to the store (as the contact sync does): the app
  // state is not told, the store's announcement is.
  auto bea = store::Contact::make(store::Uuid::random(), "bea", std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt, {}, {}, std::nullopt,
                                  std::nullopt, std::nullopt, store::now());
  context_->insert(bea);
  ASSERT_TRUE(context_->save().ok());
  const auto sortedTitles = [this] {
    std::vector<std::string> rows = titles();
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  EXPECT_EQ(sortedTitles(), (std::vector<std::string>{"Ann", "bea"}));
  bea->setGivenName("Bea");
  ASSERT_TRUE(context_->save().ok());
  EXPECT_EQ(sortedTitles(), (std::vector<std::string>{"Ann", "Bea"}));
  context_->remove(bea);
  ASSERT_TRUE(context_->save().ok());
  EXPECT_EQ(titles(), (std::vector<std::string>{"Ann"}));
}

}  // namespace
}  // namespace kandro::contacts
