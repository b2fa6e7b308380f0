// `SharedMediaDeletion`: the selection of the shared-media list and the
// deletion of its items (`SharedMediaListModel::deletion`): the header menu,
// the items picked, the confirmation and the deletion it confirms (the
// states are `SharedMediaSelection`'s).
//
// A confirmed deletion removes each stored message through the chat view
// model, which drops the local copy before it tells the service, and the
// list reads its items again. Deleting "for everyone" is refused while the
// list cannot (`SharedMediaListModel::canDeleteForEveryone`): the local
// copies would go and the peer would keep them, so nothing is deleted and
// the confirmation stays.
//
// Thread safety: main thread only, like the list that owns it.
#pragma once

#include <set>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include "app/chat/shared/shared_media_selection.h"
#include "app/store/uuid.h"

namespace kandro::chat {

class SharedMediaListModel;

class SharedMediaDeletion : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The selection and deletion of a SharedMediaListModel")
  Q_PROPERTY(bool selecting READ selecting NOTIFY selectionChanged)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
  // The header menu's entries, in order: "select", "deleteAll",
  // "deleteSelected", "cancel".
  Q_PROPERTY(QStringList headerMenu READ headerMenu NOTIFY selectionChanged)
  // The delete confirmation is shown exactly while this is true.
  Q_PROPERTY(bool confirming READ confirming NOTIFY selectionChanged)
  Q_PROPERTY(int deleteCount READ deleteCount NOTIFY selectionChanged)

 public:
  // `list` owns the part and outlives it.
  explicit SharedMediaDeletion(SharedMediaListModel& list);

  bool selecting() const { return selection_.selecting(); }
  int selectedCount() const { return static_cast<int>(selection_.selected().size()); }
  QStringList headerMenu() const;
  bool confirming() const { return selection_.toDelete().has_value(); }
  int deleteCount() const;
  bool isSelected(const store::Uuid& id) const { return selection_.isSelected(id); }
  // The list read its items again: ids no longer listed are forgotten. The
  // list announces `selectionChanged` once its rows are in place.
  void keepOnly(const std::set<store::Uuid>& listed) { selection_.keepOnly(listed); }

  // Each takes a listed row's id; any other id does nothing.
  Q_INVOKABLE void startSelecting();
  Q_INVOKABLE void cancelSelection();
  Q_INVOKABLE void toggle(const QString& rowId);
  Q_INVOKABLE void beginSelection(const QString& rowId);
  Q_INVOKABLE void selectItem(const QString& rowId);
  Q_INVOKABLE void confirmItem(const QString& rowId);
  Q_INVOKABLE void confirmAll();
  Q_INVOKABLE void confirmSelected();
  Q_INVOKABLE void dismissConfirmation();
  // "for_me" or "for_everyone"; false when nothing was deleted because no
  // ids waited, the scope is unknown or "for_everyone" is not possible now.
  Q_INVOKABLE bool performDelete(const QString& scope);

 signals:
  void selectionChanged();

 private:
  // The selection changed: every row's `selected` role may have.
  void selectionEdited();

  SharedMediaListModel& list_;
  SharedMediaSelection selection_;
};

}  // namespace kandro::chat
