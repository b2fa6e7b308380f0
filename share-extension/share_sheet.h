// The state of the share sheet: the chats of the targets list, the search
// text that filters them, the one pick that starts the send, and why the
// share failed. The sheet (ShareSheet.qml) shows it; the tool's main reacts
// to `picked` and `cancelled` (which also closes a failed share).
//
// Thread safety: main thread only.
#pragma once

#include <vector>

#include <QObject>
#include <QVariantList>

#include "share-extension/share_outbox.h"

namespace kandro::share {

class ShareSheet : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
  // The rows to show: maps of "peerId" and "title", in targets order.
  Q_PROPERTY(QVariantList filtered READ filtered NOTIFY searchChanged)
  Q_PROPERTY(bool hasTargets READ hasTargets CONSTANT)
  // True from the first pick on; never reset.
  Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
  // Why the share failed, for the user; empty until it has. The sheet then
  // shows it until the user closes it.
  Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)

 public:
  explicit ShareSheet(std::vector<ShareOutbox::Target> targets, QObject* parent = nullptr);

  QString search() const { return search_; }
  void setSearch(const QString& search);
  QVariantList filtered() const;
  bool hasTargets() const { return !targets_.empty(); }
  bool sending() const { return sending_; }
  QString failure() const { return failure_; }
  void fail(const QString& why);

  // The row action: only the first pick of a sheet has an effect.
  Q_INVOKABLE void pick(const QString& peerId);
  Q_INVOKABLE void cancel();

 signals:
  void searchChanged();
  void sendingChanged();
  void failureChanged();
  void picked(const QString& peerId);
  void cancelled();

 private:
  std::vector<ShareOutbox::Target> targets_;
  QString search_;
  bool sending_ = false;
  QString failure_;
};

}  // namespace kandro::share
