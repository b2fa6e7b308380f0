// The contact editor on the real app state, store and contact sync.
#include "app/contacts/contact_editor_model.h"

#include <QSignalSpy>

#include "app/contacts/contacts_vm_fixture.h"
#include "app/store/store_changes_test_support.h"

namespace kandro::contacts {
namespace {

using testing_support::ContactsVmTest;
using testing_support::waitUntil;

class ContactEditorModelTest : public ContactsVmTest {
 protected:
  void SetUp() override {
    ContactsVmTest::SetUp();
    editor_ = std::make_unique<ContactEditorModel>();
    editor_->setStorage(&storage_);
    editor_->setSync(device_->sync.get());
    editor_->setAppViewModel(appVM_.get());
    editor_->setChatViewModel(vm_.get());
    editor_->suggestions()->search().setSearchUsers(
        [this](std::int64_t, const std::string& text) { searches.push_back(text); });
  }
  void TearDown() override {
    editor_.reset();
    ContactsVmTest::TearDown();
  }
  std::unique_ptr<ContactEditorModel> editor_;
};

TEST(ContactEditorRules, IdChangeRuleAndFormatCheck) {
  ContactEditorModel editor;
  editor.startAdd(false, "");
  EXPECT_FALSE(editor.canSave());
  EXPECT_TRUE(editor.hasError());
  struct Case {
    const char* typed;
    const char* kept;
    bool valid;
  };
  const Case cases[] = {
      {"Dave.K", "davek", true},
      {"émile-9", "mile9", true},
      {"a b_c", "ab_c", true},
      {"١٢٣x", "x", true},
      // A Kandro ID is at most 24 characters, as in New Chat and the search;
      // a longer one stays in the field unshortened.
      {"abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx", true},
      {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrstuvwxy", false},
      {"abcdefghijklmnopqrstuvwxyz012345", "abcdefghijklmnopqrstuvwxyz012345", false},
      {"...", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    editor.setKandroId(QString::fromUtf8(c.typed));
    EXPECT_EQ(editor.kandroId(), QString::fromUtf8(c.kept));
    EXPECT_EQ(editor.canSave(), c.valid);
    EXPECT_EQ(editor.hasError(), !c.valid);
  }
  EXPECT_FALSE(ContactEditorModel::isValidId("abc\n"));
  EXPECT_FALSE(ContactEditorModel::isValidId("Abc"));
}

TEST_F(ContactEditorModelTest, SavingANewContactLinksItsChatsAndGoesToTheSync) {
  store::ChatPtr chat = storage_.chats().ensureChat("carol_k");
  store::testing::AnnouncedChats added(storage_);
  QSignalSpy dismissed(editor_.get(), &ContactEditorModel::dismissRequested);
  editor_->startAdd(false, "");
  editor_->setKandroId("carol_k");
  editor_->fields()->setProperty("givenName", "Carol");
  editor_->fields()->setProperty("organizationName", "Acme");
  editor_->fields()->addPhone();
  editor_->fields()->setPhone(0, " +44 1 ");
  editor_->fields()->addPhone();
  editor_->fields()->addEmail();
  device_->nowMs = 99;
  ASSERT_TRUE(editor_->save());

  store::ContactPtr saved = storage_.chats().contact("carol_k");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->givenName(), "Carol");
  EXPECT_EQ(saved->familyName(), std::nullopt);
  EXPECT_EQ(saved->phoneNumbers(), std::vector<std::string>{"+44 1"});
  EXPECT_TRUE(saved->emailAddresses().empty());
  EXPECT_EQ(saved->syncUpdatedAt(), 99);
  EXPECT_EQ(saved->syncPending(), true);
  EXPECT_EQ(chat->contactId(), saved->id());
  EXPECT_EQ(chat->title(), "Carol Acme");
  EXPECT_EQ(appVM_->contacts().size(), 1u);
  // The save, and the sync's mark of the contact as pending.
  EXPECT_EQ(added.contactWrites(), 2);
  EXPECT_EQ(dismissed.count(), 1);

  // The same ID again: the duplicate alert, nothing stored.
  editor_->startAdd(true, "CAROL_K");
  EXPECT_EQ(editor_->kandroId(), "carol_k");
  EXPECT_FALSE(editor_->save());
  EXPECT_TRUE(editor_->showDuplicateAlert());
  EXPECT_EQ(editor_->duplicateMessage(),
            "A contact with Kandro ID carol_k already exists. Please use a different ID or edit "
            "the existing contact.");
  EXPECT_EQ(storage_.chats().allContacts().size(), 1u);
}

TEST_F(ContactEditorModelTest, EditingKeepsTheIdAndGoesToTheSync) {
  auto ann = addContact("ann", "Ann");
  ann->setNotes("n");
  addContact("bea", "Bea");
  store::testing::AnnouncedChats updated(storage_);
  ASSERT_TRUE(editor_->startEdit(QString::fromStdString(ann->id().toString())));
  EXPECT_TRUE(editor_->isEditMode());
  EXPECT_EQ(editor_->title(), "Edit Contact");
  EXPECT_EQ(editor_->fields()->property("notes").toString(), "n");
  // The ID is read-only in edit mode.
  editor_->setKandroId("zzz");
  EXPECT_EQ(editor_->kandroId(), "ann");
  editor_->fields()->setProperty("givenName", "Anne");
  editor_->fields()->setProperty("notes", "");
  ASSERT_TRUE(editor_->save());
  EXPECT_EQ(ann->givenName(), "Anne");
  EXPECT_EQ(ann->notes(), std::nullopt);
  EXPECT_EQ(ann->syncPending(), true);
  EXPECT_TRUE(device_->sync->pendingDeletes().empty());
  EXPECT_EQ(updated.contactWrites(), 2);
}

TEST_F(ContactEditorModelTest, SuggestionsSkipContactsAndStopAfterAPick) {
  connect();
  addContact("alice", "Alice");
  editor_->startAdd(false, "");
  editor_->setKandroId("ali");
  EXPECT_FALSE(editor_->suggestions()->search().pending());
  editor_->setKandroId("alic");
  ASSERT_TRUE(waitUntil([&] { return !searches.empty(); }));
  EXPECT_EQ(searches, std::vector<std::string>{"alic"});
  answerSearch({"alice", "alicia"});
  EXPECT_EQ(editor_->suggestions()->ids(), QStringList{"alicia"});
  editor_->suggestions()->pick("alicia");
  EXPECT_EQ(editor_->kandroId(), "alicia");
  EXPECT_TRUE(editor_->suggestions()->ids().isEmpty());
  EXPECT_FALSE(editor_->suggestions()->search().pending());
  EXPECT_TRUE(appVM_->search().users().empty());

  // A locked ID neither searches nor suggests.
  editor_->startAdd(true, "Bob_Smith");
  answerSearch({"bob_smithy"});
  EXPECT_TRUE(editor_->suggestions()->ids().isEmpty());
}

TEST_F(ContactEditorModelTest, FillingFromTheAddressBookReplacesTheLists) {
  editor_->startAdd(false, "");
  editor_->setKandroId("x_1");
  editor_->fields()->addEmail();
  editor_->fields()->addEmail();
  editor_->fields()->addEmail();
  editor_->fields()->fill({{"givenName", "Ann"},
                           {"familyName", "Arbor"},
                           {"emailAddresses", QStringList{"a@x", "b@x"}}});
  EXPECT_EQ(editor_->fields()->property("givenName").toString(), "Ann");
  EXPECT_EQ(editor_->fields()->emailAddresses(), (QStringList{"a@x", "b@x"}));
  EXPECT_TRUE(editor_->fields()->phoneNumbers().isEmpty());
  EXPECT_EQ(editor_->kandroId(), "x_1");
}

}  // namespace
}  // namespace kandro::contacts
