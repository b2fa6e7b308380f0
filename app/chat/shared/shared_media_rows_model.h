// `SharedMediaRowsModel`: the four navigation rows of a chat's shared items,
// one per kind in the fixed order, each with its title, symbol and number
// of items. The numbers are read when the rows come into view
// (`loadCounts`); until then every row counts 0, and a row that counts 0 is
// disabled. Stickers and other unlisted media count nowhere.
//
// Roles: `section` (raw value), `title`, `symbol`, `count`, `available`.
//
// Thread safety: main thread only.
#pragma once

#include <array>
#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>

#include "app/store/storage_service.h"

// The inputs' classes, for the meta-object code only.
Q_MOC_INCLUDE("app/state/app_view_model.h")
Q_MOC_INCLUDE("app/chat/chat_view_model.h")

namespace kandro::state {
class AppViewModel;
}

namespace kandro::chat {

class ChatViewModel;

class SharedMediaRowsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel WRITE setAppViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(kandro::chat::ChatViewModel* chatViewModel READ chatViewModel WRITE setChatViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY modelsChanged)

 public:
  enum Role { SectionRole = Qt::UserRole + 1, TitleRole, IconRole, CountRole, EnabledRole };
  Q_ENUM(Role)

  explicit SharedMediaRowsModel(QObject* parent = nullptr);

  state::AppViewModel* appViewModel() const;
  void setAppViewModel(state::AppViewModel* vm);
  ChatViewModel* chatViewModel() const;
  void setChatViewModel(ChatViewModel* vm);
  const QString& chatId() const { return chatId_; }
  void setChatId(const QString& id);
  // The store read; unset, the one its QML engine was given.
  void setStorage(store::StorageService* storage);

  // The counts of the last load; none before the first.
  const std::optional<std::array<int, 4>>& counts() const { return counts_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Counts every section's items again, all four in one change.
  Q_INVOKABLE void loadCounts();

 signals:
  void modelsChanged();

 private:
  store::StorageService& storage() const;
  QPointer<state::AppViewModel> appVM_;
  QPointer<ChatViewModel> chatVM_;
  // Set by its maker, else the store its QML engine was given.
  store::StorageService* storage_;
  QString chatId_;
  std::optional<std::array<int, 4>> counts_;
};

}  // namespace kandro::chat
