// `GroupMemberPickerModel`: the people picker of the new-group screen and of
// the add-members sheet.
//
// The host owns the chosen ids: it sets `selected`, `excluded` (ids that are
// never listed nor added) and `limit`, and takes every change the picker
// makes from `selectedEdited`. `toggle(id)` removes a chosen id (also an
// excluded one), else adds the id when it is not excluded and fewer than
// `limit` are chosen, and then empties `query`.
//
// `query` is the search field. Contacts are listed while neither excluded nor
// chosen and, for a non-empty query, when their display name holds it
// (ignoring case) or their Kandro ID holds it in lower case. The service is
// searched 300 ms after the last change, only for 4 to 24 characters of
// a-z, 0-9 and "_" after lower-casing; any other text clears the found
// people at once. `foundIds` are the app state's search results that are
// neither contacts nor excluded nor chosen, shown only for a non-empty query.
// `disappear()` drops a pending search and clears the results.
//
// Rows (`selectedRows`, `visibleContacts`) are maps with `kandroId`, `title`
// (the contact's display name, else the id), `showsId` and `initial`.
//
// Thread safety: main thread only. The search wait runs on the group
// service's clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include "app/state/state_clock.h"

// The inputs' classes, for the meta-object code only.
Q_MOC_INCLUDE("app/state/app_view_model.h")
Q_MOC_INCLUDE("app/chat/chat_view_model.h")

namespace kandro::state {
class AppViewModel;
}
namespace kandro::chat {
class ChatViewModel;
}

namespace kandro::groups {

class GroupMemberPickerModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel WRITE setAppViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(kandro::chat::ChatViewModel* chatViewModel READ chatViewModel WRITE setChatViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(QStringList selected READ selected WRITE setSelected NOTIFY listsChanged)
  Q_PROPERTY(QStringList excluded READ excluded WRITE setExcluded NOTIFY listsChanged)
  Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY listsChanged)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
  Q_PROPERTY(QString limitNote READ limitNote NOTIFY listsChanged)
  Q_PROPERTY(QVariantList selectedRows READ selectedRows NOTIFY listsChanged)
  Q_PROPERTY(QVariantList visibleContacts READ visibleContacts NOTIFY listsChanged)
  Q_PROPERTY(QStringList foundIds READ foundIds NOTIFY listsChanged)

 public:
  static constexpr double kSearchDelaySeconds = 0.3;

  explicit GroupMemberPickerModel(QObject* parent = nullptr);
  ~GroupMemberPickerModel() override;

  // Whether `text` (already lower-cased) is searched for: 4 to 24 of
  // a-z, 0-9 and "_".
  static bool searchable(const QString& text);

  state::AppViewModel* appViewModel() const;
  void setAppViewModel(state::AppViewModel* vm);
  chat::ChatViewModel* chatViewModel() const;
  void setChatViewModel(chat::ChatViewModel* vm);
  // --- C++ wiring (tests put their own) ---
  void setClock(state::StateClock* clock) { clock_ = clock; }
  void setSearchUsers(std::function<void(std::int64_t, const std::string&)> fn) {
    searchUsers_ = std::move(fn);
  }

  QStringList selected() const { return selected_; }
  void setSelected(const QStringList& ids);
  QStringList excluded() const { return excluded_; }
  void setExcluded(const QStringList& ids);
  int limit() const { return limit_; }
  void setLimit(int limit);
  QString query() const { return query_; }
  void setQuery(const QString& text);
  QString limitNote() const;
  QVariantList selectedRows() const;
  QVariantList visibleContacts() const;
  QStringList foundIds() const;
  bool searchPending() const { return pending_; }

  Q_INVOKABLE void toggle(const QString& id);
  Q_INVOKABLE void disappear();

 signals:
  void modelsChanged();
  void listsChanged();
  void queryChanged();
  // The picker changed the chosen ids; the host stores them.
  void selectedEdited(const QStringList& ids);
  // A search went out (after its pause) for this text.
  void searchSent(const QString& text);

 private:
  void runSearch(const QString& text);
  void clearSearchResults();
  QVariantMap row(const QString& id) const;
  state::StateClock* clock() const;

  QPointer<state::AppViewModel> appVM_;
  QPointer<chat::ChatViewModel> chatVM_;
  std::vector<QMetaObject::Connection> appConnections_;
  state::StateClock* clock_ = nullptr;
  std::function<void(std::int64_t, const std::string&)> searchUsers_;
  QStringList selected_, excluded_;
  int limit_ = 100;
  QString query_;
  state::TimerPtr searchTimer_;
  bool pending_ = false;
};

}  // namespace kandro::groups
