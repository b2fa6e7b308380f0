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

#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include "app/people/contacts/block_list.h"

namespace kandro::profile {

class PrivacySettingsModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(bool readReceipts READ readReceipts WRITE setReadReceipts NOTIFY readReceiptsChanged)
  Q_PROPERTY(bool showActivity READ showActivity WRITE setShowActivity NOTIFY blocksChanged)
  Q_PROPERTY(bool available READ available NOTIFY blocksChanged)
  Q_PROPERTY(int blockedCount READ blockedCount NOTIFY blocksChanged)

 public:
  // `blocks`: the list to follow; the app's shared one when none.
  explicit PrivacySettingsModel(QObject* parent = nullptr);
  // Null: an unbound list of the model's own (empty, no block list offered).
  void setBlockList(contacts::BlockList* blocks);
  // QQmlParserStatus: a model the QML engine makes follows the block list
  // that engine was given (app/client/engine_services.h), unless one was set.
  void classBegin() override;
  void componentComplete() override {}

  bool readReceipts() const;
  void setReadReceipts(bool on);
  bool showActivity() const;
  void setShowActivity(bool on);
  bool available() const;
  int blockedCount() const;

 signals:
  void readReceiptsChanged();
  void blocksChanged();

 private:
  contacts::BlockList* blocks() const;

  QPointer<contacts::BlockList> blocks_;
  QPointer<contacts::BlockList> followed_;
  mutable contacts::BlockList unbound_;
};

}  // namespace kandro::profile
