// The contact view models' fixture: the chat view model on a fake session
// (for the searches it would send), the real app state and store, and a
// contact sync over a settings file of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include "app/chat/chat_test_support.h"
#include "app/chat/chatlist/chat_list_test_support.h"
#include "app/client/app_notifications.h"
#include "app/people/contacts/contacts_test_support.h"
#include "app/state/app_view_model.h"

namespace kandro::contacts::testing_support {

using chat::testing::VmHost;
using chat::testing::waitUntil;

class ContactsVmTest : public chat::testing::ChatVmTest {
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
    device_ = std::make_unique<Device>(storage_);
    device_->sync->start(nullptr, "me");
  }

  void TearDown() override {
    appVM_.reset();
    host_.reset();
    device_.reset();
    ChatVmTest::TearDown();
  }

  void connect() {
    chat::testing::sessionOf(*vm_).signIn().connect("pw");
    ASSERT_TRUE(waitUntil([&] { return vm_->session().connected(); }));
  }

  store::ContactPtr addContact(const std::string& kandroId, std::optional<std::string> given,
                               std::optional<std::string> family = {}) {
    auto c =
        store::Contact::make(store::Uuid::random(), kandroId, std::move(given), std::move(family),
                             std::nullopt, std::nullopt, std::nullopt, {}, {}, std::nullopt,
                             std::nullopt, std::nullopt, store::dateFromSeconds(1'700'000'000.0));
    context_->insert(c);
    EXPECT_TRUE(context_->save().ok());
    appVM_->setContacts(storage_.chats().allContacts());
    return c;
  }

  void answerSearch(const std::vector<std::string>& users) {
    appVM_->search().setResults(users, {});
  }

  std::unique_ptr<VmHost> host_;
  std::unique_ptr<state::AppViewModel> appVM_;
  std::unique_ptr<Device> device_;
  std::vector<std::string> searches;
};

}  // namespace kandro::contacts::testing_support
