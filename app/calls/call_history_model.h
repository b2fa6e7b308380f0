// `CallHistoryModel`: the call history screen's list and what the screen does
// with it. Every stored call, newest first, narrowed by the search text (the
// entry's name or peer id containing it, case-insensitively); the selection
// mode entered by a long press; deleting the selected entries, every entry,
// or the entries a search found; marking every entry seen when the screen is
// shown; and calling a peer back from a row.
//
// The store has no change feed: the list is read again when the screen is
// shown, after its own deletions, and whenever the call model's state
// changes (a finished call writes its row then).
//
// Roles (`Role`): `entryId` (the entry's UUID text), `peerId`, `displayName`,
// `kind`, `iconName`, `iconColor` ("red", "blue" or "green"), `detailText`,
// `kindSymbol`, `timeText` (time of day in the locale's short form) and
// `isSelected`.
//
// Thread safety: main thread only, like the store's context.
#pragma once

#include <set>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QString>

#include "app/calls/call_surface.h"
#include "app/store/storage_service.h"

// The input's class, for the meta-object code only.
Q_MOC_INCLUDE("app/state/app_view_model.h")

namespace kandro::state {
class AppViewModel;
}

namespace kandro::calls {

class CallHistoryModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  // The app state (its contacts name the entries); null: peer ids only.
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel WRITE setAppViewModel
                 NOTIFY depsChanged)
  Q_PROPERTY(kandro::calls::CallSurface* callVM READ callVM WRITE setCallVM NOTIFY depsChanged)
  // Whether the client is connected (calling back needs it).
  Q_PROPERTY(bool connected READ connected WRITE setConnected NOTIFY depsChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
  Q_PROPERTY(bool isSelecting READ isSelecting NOTIFY selectionChanged)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
  Q_PROPERTY(int storedCount READ storedCount NOTIFY listChanged)
  Q_PROPERTY(int foundCount READ rowCountValue NOTIFY listChanged)
  Q_PROPERTY(QString title READ title NOTIFY selectionChanged)
  Q_PROPERTY(QString dialogTitle READ dialogTitle NOTIFY listChanged)
  Q_PROPERTY(QString noMatchText READ noMatchText NOTIFY searchTextChanged)
  Q_PROPERTY(bool canCallBack READ canCallBack NOTIFY depsChanged)

 public:
  enum Role {
    EntryIdRole = Qt::UserRole + 1,
    PeerIdRole,
    DisplayNameRole,
    KindRole,
    IconNameRole,
    IconColorRole,
    DetailTextRole,
    KindSymbolRole,
    TimeTextRole,
    IsSelectedRole,
  };
  Q_ENUM(Role)

  explicit CallHistoryModel(QObject* parent = nullptr);
  // A store other than its QML engine's (tests).
  void setStorage(store::StorageService* storage);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  state::AppViewModel* appViewModel() const;
  void setAppViewModel(state::AppViewModel* vm);
  CallSurface* callVM() const { return callVM_; }
  void setCallVM(CallSurface* vm);
  bool connected() const { return connected_; }
  void setConnected(bool on);
  QString searchText() const { return searchText_; }
  void setSearchText(const QString& text);
  bool isSelecting() const { return isSelecting_; }
  int selectedCount() const { return static_cast<int>(selectedIds_.size()); }
  int storedCount() const { return static_cast<int>(entries_.size()); }
  int rowCountValue() const { return static_cast<int>(found_.size()); }
  QString title() const;
  QString dialogTitle() const;
  QString noMatchText() const;
  bool canCallBack() const;

  // Reads the stored calls again.
  Q_INVOKABLE void reload();
  // The screen came on screen: every stored call becomes seen.
  Q_INVOKABLE void markSeenOnAppear();
  // A tap on a row: toggles it in selection mode, else calls back when
  // allowed.
  Q_INVOKABLE void tap(const QString& entryId);
  // A long press: enters selection mode with just this row selected.
  Q_INVOKABLE void longPress(const QString& entryId);
  Q_INVOKABLE void cancelSelection();
  // Deletes the selected entries the search shows; hidden ones stay.
  Q_INVOKABLE void deleteSelected();
  Q_INVOKABLE void clearAll();
  // Deletes every entry the search found, then empties the search.
  Q_INVOKABLE void deleteFound();

 signals:
  void depsChanged();
  void searchTextChanged();
  void selectionChanged();
  void listChanged();
  // Every stored call was marked seen (the missed-calls badge is stale).
  void markedSeen();

 private:
  using EntryPtr = std::shared_ptr<store::CallHistoryEntry>;

  // The store given, else the one its QML engine was given; none: no
  // history (nothing is listed, removed or called back).
  store::StorageService* storage() const;
  QString displayName(const store::CallHistoryEntry& entry) const;
  EntryPtr entry(const QString& entryId) const;
  void refilter();
  void remove(const std::vector<EntryPtr>& entries);
  void callBack(const store::CallHistoryEntry& entry);

  store::StorageService* storage_ = nullptr;
  QPointer<state::AppViewModel> appVM_;
  QPointer<CallSurface> callVM_;
  QMetaObject::Connection contactsConnection_;
  QMetaObject::Connection callConnection_;
  QMetaObject::Connection historyConnection_;
  bool connected_ = false;
  QString searchText_;
  bool isSelecting_ = false;
  std::set<QString> selectedIds_;
  // Every stored entry, newest first, and those the search shows.
  std::vector<EntryPtr> entries_;
  std::vector<EntryPtr> found_;
};

}  // namespace kandro::calls
