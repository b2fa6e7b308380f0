// `SharedMediaListModel`: the items of one kind that a chat has shared,
// newest first. Its part `deletion` holds the list's selection, its delete
// confirmation and the deletion itself.
//
// The items are read from the store as the chat's message list builds its
// media rows, filtered by the section. They are read again when the screen
// asks (`reload`), after each deletion, and while the chat view model
// publishes changes or the store announces new rows of the chat, at most
// once per 400 ms on the model's clock.
//
// Deleting "for everyone" is possible only while the chat view model is
// connected (`canDeleteForEveryone`).
//
// Roles: `rowId` (the row's UUID text), `message` (the row map the message
// views read) and `selected`.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantMap>

#include "app/chat/shared/reload_throttle.h"
#include "app/chat/shared/shared_content_services.h"
#include "app/chat/shared/shared_media_deletion.h"
#include "app/chat/shared/shared_section.h"
#include "app/state/state_clock.h"
#include "app/store/storage_service.h"
#include "app/store/ui_chat_message.h"

// The inputs' classes, for the meta-object code only.
Q_MOC_INCLUDE("app/state/app_view_model.h")
Q_MOC_INCLUDE("app/chat/chat_view_model.h")

namespace kandro::state {
class AppViewModel;
}

namespace kandro::app {
class E2EEMessageMarks;
}

namespace kandro::chat {

class ChatViewModel;

// The file a row of the files section opens: a ready file's path, a file
// notice's stored path, else the path `downloaded` knows for its file id;
// none for a file that is not here and for any other row.
std::optional<std::string> sharedFilePath(
    const store::UIChatMessage& row,
    const std::function<std::optional<std::string>(const std::string& fileId)>& downloaded);

class SharedMediaListModel : public QAbstractListModel, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  // What the list takes from the app (`SharedContentServices`); set once by
  // its page.
  Q_PROPERTY(kandro::chat::SharedContentServices* services READ services WRITE setServices NOTIFY
                 servicesChanged REQUIRED)
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel WRITE setAppViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(kandro::chat::ChatViewModel* chatViewModel READ chatViewModel WRITE setChatViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatChanged)
  // The section's raw value ("media", "gifs", "recordings", "files").
  Q_PROPERTY(QString section READ section WRITE setSection NOTIFY chatChanged)
  Q_PROPERTY(QString title READ title NOTIFY chatChanged)
  // Square tiles for "media" and "gifs", rows for the other two.
  Q_PROPERTY(bool isGrid READ isGrid NOTIFY chatChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  Q_PROPERTY(bool canDeleteForEveryone READ canDeleteForEveryone NOTIFY connectionChanged)
  Q_PROPERTY(kandro::chat::SharedMediaDeletion* deletion READ deletion CONSTANT)

 public:
  enum Role { RowIdRole = Qt::UserRole + 1, MessageRole, SelectedRole };
  Q_ENUM(Role)

  // The throttle interval of change-driven reloads.
  static constexpr double kReloadInterval = 0.4;

  explicit SharedMediaListModel(QObject* parent = nullptr);
  ~SharedMediaListModel() override;

  state::AppViewModel* appViewModel() const;
  void setAppViewModel(state::AppViewModel* vm);
  ChatViewModel* chatViewModel() const;
  void setChatViewModel(ChatViewModel* vm);
  // The store read; unset, the one its QML engine was given
  // (app/client/engine_services.h), and with neither the process stops.
  void setStorage(store::StorageService* storage);
  // QQmlParserStatus: a model the QML engine makes follows the store that
  // engine was given (app/client/engine_services.h), unless set.
  void classBegin() override;
  void componentComplete() override {}
  // The clock of the reload throttle; a QTimer clock by default.
  void setClock(std::shared_ptr<state::StateClock> clock);
  // The preview of `services` opens the list's files, unless an opener was
  // set.
  SharedContentServices* services() const { return services_; }
  void setServices(SharedContentServices* services);
  // Shows a file of the list; the app's preview window by default.
  void setFileOpener(std::function<void(const QString& path)> open) { open_ = std::move(open); }

  const QString& chatId() const { return chatId_; }
  void setChatId(const QString& id);
  QString section() const;
  void setSection(const QString& raw);
  QString title() const;
  bool isGrid() const;
  int count() const { return static_cast<int>(items_.size()); }
  const std::vector<store::UIChatMessage>& items() const { return items_; }
  bool canDeleteForEveryone() const;
  // The selection and deletion of the items.
  SharedMediaDeletion* deletion() { return &deletion_; }
  // The id of a listed item's row id; none when it is not listed.
  std::optional<store::Uuid> listedId(const QString& rowId) const;
  // The chat listed; null when the app state has none of its id.
  store::ChatPtr chat() const;
  // The store given, or the one the QML engine was given.
  store::StorageService& storage() const;
  // How many reloads ran (the throttle's tests count them).
  int reloadCount() const { return reloads_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The side of a grid tile in a list `width` points wide.
  Q_INVOKABLE static double tileSide(double width) { return sharedTileSide(width); }

  Q_INVOKABLE void reload();
  // Opens a file row's file; false when it has none here.
  Q_INVOKABLE bool openFile(const QString& rowId);

 signals:
  void servicesChanged();
  void modelsChanged();
  void chatChanged();
  void countChanged();
  void connectionChanged();

 private slots:
  void noticeChange();

 private:
  void watchChatViewModel();
  void makeThrottle();
  void listenToStore();

  SharedContentServices* services_ = nullptr;
  QPointer<state::AppViewModel> appVM_;
  QPointer<ChatViewModel> chatVM_;
  std::vector<QMetaObject::Connection> vmWatch_;
  store::StorageService* storage_;
  // The encryption marks the engine was given; none: no row is marked.
  const app::E2EEMessageMarks* marks_ = nullptr;
  std::shared_ptr<state::StateClock> clock_;
  std::unique_ptr<ReloadThrottle> throttle_;
  store::StoreSubscription storeChanges_;
  std::function<void(const QString&)> open_;
  QString chatId_;
  std::optional<store::Uuid> chatUuid_;
  SharedSection section_ = SharedSection::media;
  std::vector<store::UIChatMessage> items_;
  std::vector<QVariantMap> maps_;
  SharedMediaDeletion deletion_{*this};
  int reloads_ = 0;
};

}  // namespace kandro::chat
