// The new-chat sheet's rules against the real app state and chat view model
// over a store in a temporary folder.
#include "app/groups/new_chat_model.h"
#include "app/client/app_notifications.h"

#include <gtest/gtest.h>

#include <array>

#include <QSignalSpy>

#include "app/chat/chat_test_support.h"
#include "app/state/app_view_model.h"

namespace kandro::groups {
namespace {

using chat::testing::waitUntil;

// The chat view model as the app state's host.
class VmHost final : public state::ChatHost {
 public:
  explicit VmHost(chat::ChatViewModel& vm) : vm_(vm) {}
  state::StateClient* client() override { return nullptr; }
  std::string selfId() const override { return vm_.session().selfId().toStdString(); }

 private:
  chat::ChatViewModel& vm_;
};

class NewChatModelTest : public chat::testing::ChatVmTest {
 protected:
  void SetUp() override {
    ChatVmTest::SetUp();
    chat::testing::sessionOf(*vm_).setSelfId("me");
    host_ = std::make_unique<VmHost>(*vm_);
    state::AppStateOptions options;
    options.storage = &storage_;
    options.notices = &notices_;
    options.settingsFile = dir_.path() + "/defaults.ini";
    appVM_ = std::make_unique<state::AppViewModel>(*host_, std::move(options));
    model_ = std::make_unique<NewChatModel>();
    model_->setStorage(&storage_);
    model_->setNotices(&notices_);
    model_->setAppViewModel(appVM_.get());
    model_->setChatViewModel(vm_.get());
    model_->setSearchUsers([this](std::int64_t handle, const std::string& text) {
      searches.emplace_back(handle, text);
    });
  }

  void TearDown() override {
    model_.reset();
    appVM_.reset();
    host_.reset();
    ChatVmTest::TearDown();
  }

  void connect() {
    chat::testing::sessionOf(*vm_).signIn().connect("pw");
    ASSERT_TRUE(waitUntil([&] { return vm_->session().connected(); }));
  }

  void addContact(const std::string& kandroId, std::optional<std::string> given,
                  std::optional<std::string> family, std::optional<std::string> organization = {}) {
    context_->insert(store::Contact::make(store::Uuid::random(), kandroId, std::move(given),
                                          std::move(family), std::nullopt, std::move(organization),
                                          std::nullopt, {}, {}, std::nullopt, std::nullopt,
                                          std::nullopt, store::dateFromSeconds(1'700'000'000.0)));
    ASSERT_TRUE(context_->save().ok());
    appVM_->setContacts(storage_.chats().allContacts());
  }

  // The matching contacts as "title|subtitle|initial".
  std::vector<std::string> contactRows() const {
    std::vector<std::string> out;
    for (const QVariant& row : model_->matchingContacts()) {
      const QVariantMap m = row.toMap();
      out.push_back(
          (m["title"].toString() + "|" + m["subtitle"].toString() + "|" + m["initial"].toString())
              .toStdString());
    }
    return out;
  }

  std::vector<std::string> storedPeers() {
    std::vector<std::string> out;
    for (const store::ChatPtr& chat : storage_.chats().allChats())
      out.push_back(chat->peerKandroId());
    return out;
  }

  std::unique_ptr<VmHost> host_;
  std::unique_ptr<state::AppViewModel> appVM_;
  std::unique_ptr<NewChatModel> model_;
  std::vector<std::pair<std::int64_t, std::string>> searches;
};

TEST(NewChatRules, TypedTextIsLowerCasedAndKeptToIdCharacters) {
  struct Case {
    const char* name;
    const char* typed;
    const char* field;
  };
  constexpr std::array cases = {
      Case{"dots, hyphens and capitals", "Alice.B-2", "aliceb2"},
      Case{"pasted with an at sign and spaces", "  @bob \n", "bob"},
      Case{"underscores and digits stay", "Bob_99", "bob_99"},
      Case{"letters outside a to z go", "J\u00fcrgen\u00df", "jrgen"},
      Case{"an accented letter goes whole", "e\u0301va", "va"},
      Case{"a capital I with a dot goes whole", "\u0130nes", "nes"},
      Case{"the Kelvin sign lower-cases to k", "\u212Aate", "kate"},
      Case{"emoji go", "\U0001F44D\U0001F3FDzo\U0001F600e", "zoe"},
      Case{"full-width letters go", "\uFF41bc", "bc"},
      Case{"nothing left", "@.- ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NewChatModel::normalized(QString::fromUtf8(c.typed)).toStdString(), c.field);
  }
}

TEST(NewChatRules, KandroIdIsOneToTwentyFourIdCharacters) {
  struct Case {
    QString id;
    bool valid;
  };
  const std::array cases = {
      Case{"", false},
      Case{"a", true},
      Case{QString(24, 'x'), true},
      Case{QString(25, 'x'), false},
      Case{"bob_2", true},
      Case{"Bob", false},
      Case{"bob-2", false},
      Case{"bob\n", false},
      Case{"b\u00f6b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id.toStdString());
    EXPECT_EQ(NewChatModel::isKandroId(c.id), c.valid);
  }
}

TEST_F(NewChatModelTest, EditsShowTheNormalFormAndLongIdsStayButCannotBeCreated) {
  QSignalSpy changes(model_.get(), &NewChatModel::kandroIdChanged);
  EXPECT_FALSE(model_->isValidId());
  model_->setKandroId("Alice.B-2");
  EXPECT_EQ(model_->kandroId(), "aliceb2");
  EXPECT_TRUE(model_->isValidId());
  // A character that normalises away still puts the field back.
  model_->setKandroId("aliceb2@");
  EXPECT_EQ(model_->kandroId(), "aliceb2");
  EXPECT_EQ(changes.count(), 2);

  model_->setKandroId(QString(24, 'x'));
  EXPECT_TRUE(model_->isValidId());
  model_->setKandroId(QString(25, 'x'));
  EXPECT_EQ(model_->kandroId(), QString(25, 'x'));
  EXPECT_FALSE(model_->isValidId());
  model_->setKandroId("");
  EXPECT_FALSE(model_->isValidId());
}

TEST_F(NewChatModelTest, ShortTextsMakeNoSearchAndEmptyThePeopleFound) {
  connect();
  app::GroupInfoWire channel;
  channel.roomId = "g-news";
  appVM_->search().setResults({"erin"}, {channel});
  model_->setKandroId("bob");
  EXPECT_TRUE(appVM_->search().users().empty());
  EXPECT_FALSE(model_->searchPending());
  // The channels found for the chat list's search stay.
  ASSERT_EQ(appVM_->search().channels().size(), 1u);
  EXPECT_EQ(appVM_->search().channels().front().roomId, "g-news");
  // Characters count after normalising: "b.o.b" is three.
  appVM_->search().setResults({"erin"}, {});
  model_->setKandroId("b.o.b.");
  EXPECT_TRUE(appVM_->search().users().empty());
  EXPECT_FALSE(model_->searchPending());
  EXPECT_TRUE(searches.empty());
}

TEST_F(NewChatModelTest, FastTypingSendsOneSearchAfterTheLastEdit) {
  connect();
  for (const char* text : {"b", "bo", "bob", "bobb", "bobby"}) model_->setKandroId(text);
  ASSERT_TRUE(waitUntil([&] { return !searches.empty(); }));
  EXPECT_FALSE(model_->searchPending());
  ASSERT_EQ(searches.size(), 1u);
  EXPECT_EQ(searches[0], (std::pair<std::int64_t, std::string>{7, "bobby"}));

  // A pause after each edit sends each text.
  searches.clear();
  model_->setKandroId("carl");
  ASSERT_TRUE(waitUntil([&] { return searches.size() == 1; }));
  model_->setKandroId("carla");
  ASSERT_TRUE(waitUntil([&] { return searches.size() == 2; }));
  EXPECT_EQ(searches[0].second, "carl");
  EXPECT_EQ(searches[1].second, "carla");
}

TEST_F(NewChatModelTest, WithoutAClientTheSearchEndsSilently) {
  model_->setKandroId("bobby");
  ASSERT_TRUE(model_->searchPending());
  ASSERT_TRUE(waitUntil([&] { return !model_->searchPending(); }));
  EXPECT_TRUE(searches.empty());
}

TEST_F(NewChatModelTest, ContactsMatchByNameOrIdAndSearchResultsLeaveContactsOut) {
  addContact("carol", "Carol", "Diaz");
  addContact("zed42", std::nullopt, std::nullopt);
  addContact("x1", "Anna", std::nullopt, "Bobcat Works");
  addContact("bobby", "Robert", std::nullopt);

  // Nothing typed: both lists hidden, even with results around.
  appVM_->search().setResults({"carl"}, {});
  EXPECT_TRUE(model_->matchingContacts().isEmpty());
  EXPECT_TRUE(model_->otherMatches().isEmpty());

  // One character is enough for the contacts; names match without regard to
  // case, IDs as typed.
  model_->setKandroId("c");
  EXPECT_EQ(contactRows(),
            (std::vector<std::string>{"Anna Bobcat Works|x1|A", "Carol Diaz|carol|C"}));
  model_->setKandroId("bob");
  EXPECT_EQ(contactRows(), (std::vector<std::string>{"Anna Bobcat Works|x1|A", "Robert|bobby|R"}));
  model_->setKandroId("zed");
  EXPECT_EQ(contactRows(), (std::vector<std::string>{"zed42||z"}));
  model_->setKandroId("nobody");
  EXPECT_TRUE(model_->matchingContacts().isEmpty());

  // An answer lists the people who are not contacts, in its order.
  model_->setKandroId("carol");
  QSignalSpy changed(model_.get(), &NewChatModel::matchesChanged);
  appVM_->search().setResults({"carol", "carl", "me", "bobby"}, {});
  EXPECT_EQ(model_->otherMatches(), (QStringList{"carl", "me"}));
  EXPECT_EQ(contactRows(), (std::vector<std::string>{"Carol Diaz|carol|C"}));
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(NewChatModelTest, PickingFillsTheFieldAndHidesTheListsUntilTheNextEdit) {
  connect();
  addContact("carol", "Carol", "Diaz");
  model_->setKandroId("caro");
  appVM_->search().setResults({"carola"}, {});
  ASSERT_EQ(model_->otherMatches(), QStringList{"carola"});
  ASSERT_TRUE(model_->searchPending());

  model_->pick("carola");
  EXPECT_EQ(model_->kandroId(), "carola");
  EXPECT_TRUE(model_->matchingContacts().isEmpty());
  EXPECT_TRUE(model_->otherMatches().isEmpty());
  EXPECT_TRUE(appVM_->search().users().empty());
  // The search for the typed text is dropped, and none goes out for the pick.
  EXPECT_FALSE(model_->searchPending());

  // Deleting a character: the contacts show at once and a search follows.
  model_->setKandroId("carol");
  EXPECT_EQ(contactRows(), (std::vector<std::string>{"Carol Diaz|carol|C"}));
  ASSERT_TRUE(waitUntil([&] { return !searches.empty(); }));
  EXPECT_EQ(searches.back().second, "carol");
  // Typing the picked ID again hides them again.
  model_->setKandroId("carola");
  EXPECT_TRUE(model_->matchingContacts().isEmpty());
  EXPECT_FALSE(model_->searchPending());

  // Picking the text the field already holds still drops the search.
  model_->setKandroId("carolb");
  ASSERT_TRUE(model_->searchPending());
  model_->pick("carolb");
  EXPECT_FALSE(model_->searchPending());
  EXPECT_TRUE(model_->matchingContacts().isEmpty());
}

TEST_F(NewChatModelTest, CreateStoresTheChatOnceClosesTheSheetAndThenShowsIt) {
  addContact("carol", "Carol", "Diaz");
  std::vector<std::string> order;
  QObject::connect(model_.get(), &NewChatModel::dismissRequested,
                   [&] { order.push_back("dismiss"); });
  QSignalSpy shown(&notices_, &app::AppNotifications::showChat);
  QObject::connect(&notices_, &app::AppNotifications::showChat, model_.get(),
                   [&] { order.push_back("show"); });
  const int versionBefore = appVM_->chatsVersion();

  model_->setKandroId("Carol");
  const QString id = model_->create();
  ASSERT_FALSE(id.isEmpty());
  EXPECT_EQ(order, (std::vector<std::string>{"dismiss", "show"}));
  ASSERT_EQ(shown.count(), 1);
  EXPECT_EQ(shown.front().front().toString(), id);
  // Stored, titled from the contact, and listed by the app state.
  EXPECT_EQ(storedPeers(), std::vector<std::string>{"carol"});
  ASSERT_EQ(appVM_->chats().size(), 1u);
  EXPECT_EQ(appVM_->chats().front()->id().toString(), id.toStdString());
  EXPECT_EQ(appVM_->chats().front()->title(), "Carol Diaz");
  EXPECT_GT(appVM_->chatsVersion(), versionBefore);

  // The same ID again finds the same chat; the user's own ID is allowed.
  EXPECT_EQ(model_->create(), id);
  model_->setKandroId("me");
  EXPECT_FALSE(model_->create().isEmpty());
  EXPECT_EQ(storedPeers().size(), 2u);
  EXPECT_EQ(shown.count(), 3);
}

TEST_F(NewChatModelTest, CreateWithAnInvalidIdShowsTheErrorAndStoresNothing) {
  QSignalSpy dismissed(model_.get(), &NewChatModel::dismissRequested);
  QSignalSpy shown(&notices_, &app::AppNotifications::showChat);
  for (const QString& text : {QString(), QString(25, 'x')}) {
    model_->setKandroId(text);
    EXPECT_TRUE(model_->create().isEmpty());
    EXPECT_TRUE(model_->hasError());
    EXPECT_EQ(model_->errorMessage(), "Invalid kandroId format");
  }
  EXPECT_TRUE(storedPeers().empty());
  EXPECT_EQ(dismissed.count(), 0);
  EXPECT_EQ(shown.count(), 0);
  // The next edit takes the error away.
  model_->setKandroId(QString(24, 'x'));
  EXPECT_FALSE(model_->hasError());
  EXPECT_EQ(model_->errorMessage(), "");
}

TEST_F(NewChatModelTest, ClosingTheSheetDropsThePendingSearchAndEmptiesTheResults) {
  connect();
  model_->setKandroId("bobby");
  appVM_->search().setResults({"bobbie"}, {});
  model_->disappear();
  EXPECT_FALSE(model_->searchPending());
  EXPECT_TRUE(appVM_->search().users().empty());

  // A sheet that goes away with its model does the same.
  model_->setKandroId("bobbo");
  appVM_->search().setResults({"bobbie"}, {});
  model_.reset();
  EXPECT_TRUE(appVM_->search().users().empty());
  chat::testing::drainEvents();
  EXPECT_TRUE(searches.empty());
}

}  // namespace
}  // namespace kandro::groups
