#include "app/profile/privacy_settings_model.h"

#include <QQmlEngine>
#include <QSettings>

#include "app/client/kandro_client.h"
#include "app/people/contacts/block_list.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"
#include "app/receipts/receipt_watermarks.h"

namespace kandro::profile {

namespace {}

PrivacySettingsModel::PrivacySettingsModel(QObject* parent) : QObject(parent) {
  setBlockList(nullptr);
}

void PrivacySettingsModel::setBlockList(contacts::BlockList* list) {
  blocks_ = list;
  contacts::BlockList* live = blocks();
  if (followed_ == live) return;
  if (followed_) disconnect(followed_, nullptr, this, nullptr);
  followed_ = live;
  for (auto signal : {&contacts::BlockList::idsChanged, &contacts::BlockList::hideActivityChanged,
                      &contacts::BlockList::availableChanged}) {
    connect(live, signal, this, &PrivacySettingsModel::blocksChanged);
  }
  emit blocksChanged();
}

void PrivacySettingsModel::setServices(ProfileServices* services) {
  if (services == nullptr || services_ != nullptr) return;
  services_ = services;
  emit servicesChanged();
  if (!blocks_ && services->blockList() != nullptr) setBlockList(services->blockList());
}

contacts::BlockList* PrivacySettingsModel::blocks() const {
  return blocks_ ? blocks_.data() : &unbound_;
}

bool PrivacySettingsModel::readReceipts() const { return chat::readReceiptsEnabled(); }

void PrivacySettingsModel::setReadReceipts(bool on) {
  if (on == readReceipts()) return;
  app::stored::write(*app::openUserSettings(), app::stored::kReadReceipts, on);
  emit readReceiptsChanged();
}

bool PrivacySettingsModel::showActivity() const { return !blocks()->hideActivity(); }

void PrivacySettingsModel::setShowActivity(bool on) {
  contacts::BlockList* list = blocks();
  const std::shared_ptr<app::KandroClient> client = list->client();
  const bool hide = !on;
  if (client && client->profiles().presencePrivacy(true, hide)) list->setHideActivity(hide);
  // A refused change shows the stored choice again.
  emit blocksChanged();
}

bool PrivacySettingsModel::available() const { return blocks()->available(); }

int PrivacySettingsModel::blockedCount() const { return static_cast<int>(blocks()->ids().size()); }

}  // namespace kandro::profile
