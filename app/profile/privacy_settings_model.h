// `PrivacySettingsModel`: the state behind the privacy page: read receipts
// (the user setting "readReceiptsEnabled", on until written), whether others
// see the user's activity (the block list's hide-activity choice, changed
// through the service), whether the service offers the block list at all,
// and how many users are blocked.
//
// Turning "Show My Activity" sends the presence-privacy request with the new
// hide flag and shows the new value once the request has gone out; without a
// client, or when the request cannot be made, nothing changes. The service's
// answer reaches the block list through the contact sync and corrects the
// switch when it disagrees.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include "app/people/contacts/block_list.h"
#include "app/profile/profile_services.h"

namespace kandro::profile {

class PrivacySettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // What the model takes from the app (`ProfileServices`) for what was not
  // set on it; set once by its screen.
  Q_PROPERTY(kandro::profile::ProfileServices* services READ services WRITE setServices NOTIFY
                 servicesChanged REQUIRED)
  Q_PROPERTY(bool readReceipts READ readReceipts WRITE setReadReceipts NOTIFY readReceiptsChanged)
  Q_PROPERTY(bool showActivity READ showActivity WRITE setShowActivity NOTIFY blocksChanged)
  Q_PROPERTY(bool available READ available NOTIFY blocksChanged)
  Q_PROPERTY(int blockedCount READ blockedCount NOTIFY blocksChanged)

 public:
  // `blocks`: the list to follow; the app's shared one when none.
  explicit PrivacySettingsModel(QObject* parent = nullptr);
  // Null: an unbound list of the model's own (empty, no block list offered).
  void setBlockList(contacts::BlockList* blocks);
  // The block list of `services`, unless one was set.
  ProfileServices* services() const { return services_; }
  void setServices(ProfileServices* services);

  bool readReceipts() const;
  void setReadReceipts(bool on);
  bool showActivity() const;
  void setShowActivity(bool on);
  bool available() const;
  int blockedCount() const;

 signals:
  void servicesChanged();
  void readReceiptsChanged();
  void blocksChanged();

 private:
  contacts::BlockList* blocks() const;

  ProfileServices* services_ = nullptr;
  QPointer<contacts::BlockList> blocks_;
  QPointer<contacts::BlockList> followed_;
  mutable contacts::BlockList unbound_;
};

}  // namespace kandro::profile
