// `ContactIdSuggestions`: the users the add-contact sheet suggests for the
// Kandro ID being typed, a part of `ContactEditorModel`. Every edit of the ID
// schedules a user search, except for the ID last picked from the rows; the
// suggestions are the search results that are not stored contacts, none in
// edit mode, with a locked or empty ID, or right after a pick.
//
// Thread safety: main thread only.
#pragma once

#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include "app/contacts/user_search_debounce.h"

namespace kandro::contacts {

class ContactEditorModel;

class ContactIdSuggestions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the contact editor")
  Q_PROPERTY(QStringList ids READ ids NOTIFY changed)

 public:
  // `owner` holds the ID and the mode and is the part's parent.
  explicit ContactIdSuggestions(ContactEditorModel& owner);

  QStringList ids() const { return ids_; }
  // The user search, with the app state and chat view model it follows.
  UserSearchDebounce& search() { return search_; }

  // A suggestion row: it becomes the ID, which is not searched for.
  Q_INVOKABLE void pick(const QString& id);

  // ---- driven by the editor ----
  // The sheet starts again: no pick holds.
  void forgetPick();
  // The ID field now holds `id`.
  void idEdited(const QString& id);
  void rebuild();

 signals:
  void changed();

 private:
  ContactEditorModel& owner_;
  UserSearchDebounce search_;
  std::optional<QString> pickedId_;
  QStringList ids_;
};

}  // namespace kandro::contacts
