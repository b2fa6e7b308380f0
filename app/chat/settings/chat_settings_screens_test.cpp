// Qt Quick Test entry for the settings sheet of a chat: the shared screens'
// fixture (app/chat/shared/shared_screens_test_support.h) in a temporary
// folder, and the test double of the session surface, which names a
// moderation account (the report row shows). The tests reach them as the
// `TestChats` singleton. Every setting stays inside a temporary folder.
#include <QtQml/qqmlextensionplugin.h>
#include <QDateTime>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/account/test_surfaces.h"
#include "app/chat/rows/message_rows_services.h"
#include "app/chat/settings/chat_settings_services.h"
#include "app/chat/shared/shared_content_services.h"
#include "app/chat/shared/shared_screens_test_support.h"
#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/client/qml_services.h"
#include "app/contacts/contacts_services.h"
#include "app/library/library_test_support.h"
#include "app/media/view/media_image_provider.h"
#include "app/platform/private_home.h"
#include "app/profile/profile_services.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_ChatSettingsPlugin)

namespace {

using namespace kandro;
using MK = store::KandroChatMessage::MessageKind;

class TestChats : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* appViewModel READ appViewModel CONSTANT)
  Q_PROPERTY(QObject* surface READ surface CONSTANT)

 public:
  explicit TestChats(const QString& folder) : state_(folder) {
    surface_.moderator = QStringLiteral("moderation");
  }

  QObject* appViewModel() const { return state_.appViewModel(); }
  QObject* surface() { return &surface_; }
  store::StorageService& storage() { return state_.storage(); }
  app::AppNotifications& notices() { return state_.notices(); }

  // A chat with `peer` ("direct", "group"...); its id.
  Q_INVOKABLE QString addChat(const QString& peer, const QString& title, const QString& kind) {
    return state_.addChat(peer, title, kind);
  }

  // A medium of `type` ("photo", "voice"...) or, for "file", a document
  // from the peer of chat `chatId`.
  Q_INVOKABLE void addItem(const QString& chatId, const QString& type) {
    const bool file = type == "file";
    auto m = state_.addMessage(chatId, file ? MK::fileNotif : MK::media, store::now());
    if (file) {
      m->setFileName("agenda.pdf");
    } else {
      m->setMediaType(type.toStdString());
    }
    state_.save();
  }

  // The rooms the group service names in common with `user`.
  Q_INVOKABLE void setCommonGroups(const QString& user, const QStringList& roomIds) {
    state_.setCommonGroups(user, roomIds);
  }

  Q_INVOKABLE void clear() { state_.clear(); }

 private:
  account::testing::FakeChatSurface surface_;
  chat::testing::SharedScreensState state_;
};

class ChatSettingsSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    app::usePrivateHome(home_.path());
    chats_ = std::make_unique<TestChats>(home_.path());
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The store and bus the sheet's models take, as the app's start gives
    // them.
    app::provideToEngine(*engine, &chats_->storage());
    app::provideToEngine(*engine, &chats_->notices());
    library::giveLibraryStandIns(*engine);
    app::giveServices(
        *engine, std::make_unique<profile::ProfileServices>(profile::ProfileServices::Parts{}));
    app::giveServices(*engine, std::make_unique<chat::ChatSettingsServices>(nullptr));
    app::giveServices(*engine, std::make_unique<chat::MessageRowsServices>(nullptr));
    app::giveServices(*engine, std::make_unique<chat::SharedContentServices>(nullptr));
    app::giveServices(*engine, std::make_unique<contacts::ContactsServices>(chats_->storage()));
    media::installMediaImageProvider(engine);
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "TestChats", chats_.get());
  }
  void cleanupTestCase() { chats_.reset(); }

 private:
  QTemporaryDir home_;
  std::unique_ptr<TestChats> chats_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(chat_settings_screens, ChatSettingsSetup)
#include "chat_settings_screens_test.moc"
