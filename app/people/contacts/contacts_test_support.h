// Helpers of the contact tests: a store in a temporary folder, settings in a
// file of their own, a contact sync over both with a fixed clock, and stored
// contacts made in one line.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QSettings>
#include <QTemporaryDir>

#include "app/people/contacts/block_list.h"
#include "app/people/contacts/contacts_sync.h"
#include "app/store/store_changes_test_support.h"
#include "app/store/store_test_support.h"

namespace kandro::contacts::testing_support {

// A settings opener over one INI file.
inline std::function<std::unique_ptr<QSettings>()> settingsIn(const QString& file) {
  return [file] { return std::make_unique<QSettings>(file, QSettings::IniFormat); };
}

// One device: its store, its settings, its block list and its sync.
class Device {
 public:
  explicit Device(store::StorageService& storage) : storage_(storage) {
    blockList = std::make_unique<BlockList>(settingsIn(settingsFile()));
    ContactsSyncDeps deps;
    deps.storage = &storage;
    deps.blockList = blockList.get();
    deps.settings = settingsIn(settingsFile());
    deps.nowMs = [this] { return nowMs; };
    sync = std::make_unique<ContactsSync>(std::move(deps));
    announced = std::make_unique<store::testing::AnnouncedChats>(storage);
  }

  QString settingsFile() const { return dir_.filePath("settings.ini"); }
  std::unique_ptr<QSettings> settings() const { return settingsIn(settingsFile())(); }

  // A stored contact with a stamp and pending mark as given.
  store::ContactPtr add(const std::string& kandroId, std::optional<std::int64_t> stamp,
                        std::optional<bool> pending = false, const std::string& given = "") {
    auto c = store::Contact::make(store::Uuid::random(), kandroId,
                                  given.empty() ? std::nullopt : std::optional(given), std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt, {}, {}, std::nullopt,
                                  std::nullopt, std::nullopt, store::dateFromSeconds(1'000));
    c->setSyncUpdatedAt(stamp);
    c->setSyncPending(pending);
    storage_.context().insert(c);
    (void)storage_.checkedSave();
    return c;
  }

  std::int64_t nowMs = 1'700'000'000'000;
  // What the store announced of the sync's writes.
  std::unique_ptr<store::testing::AnnouncedChats> announced;
  int posted() const { return announced->contactWrites(); }
  std::unique_ptr<BlockList> blockList;
  std::unique_ptr<ContactsSync> sync;

 private:
  QTemporaryDir dir_;
  store::StorageService& storage_;
};

}  // namespace kandro::contacts::testing_support
