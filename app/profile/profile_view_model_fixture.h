// The profile screen's view model over a real store on the loopback
// service, with a file picker that answers what the test says.
#pragma once

#include <memory>
#include <string>

#include "app/media/files/answering_file_picker.h"
#include "app/people/profiles/profile_test_support.h"
#include "app/profile/profile_view_model.h"

namespace kandro::profile::testing_support {

class ProfileViewModelFixture : public ProfileServiceFixture {
 protected:
  std::unique_ptr<ProfileStore> attached(const std::string& user) {
    auto store = makeStore();
    attachAndWait(*store, user);
    return store;
  }

  std::unique_ptr<ProfileViewModel> screen(ProfileStore& store, bool connected) {
    auto vm = std::make_unique<ProfileViewModel>();
    vm->setKandroId(QString::fromStdString(store.userId().toStdString()));
    vm->setStore(&store);
    vm->setProperty("connected", connected);
    vm->avatar()->setFilePicker(&picker);
    vm->appeared();
    return vm;
  }

  media::testing::AnsweringPicker picker;
};

}  // namespace kandro::profile::testing_support
