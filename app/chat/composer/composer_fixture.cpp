#include "app/chat/composer/composer_fixture.h"

#include <QSettings>

#include "app/chat/chat_test_support.h"
#include "app/chat/composer/send_key_setting.h"
#include "app/chat/test_session_store.h"
#include "app/store/chat_store.h"

namespace kandro::chat::testing {

ComposerFixture::ComposerFixture() {
  auto ctx = store::openChatStore(dir_.path().toStdString() + "/store");
  if (!ctx.ok()) qFatal("composer fixture: store: %s", ctx.error().message().c_str());
  context_ = *ctx;
  storage_.configure(context_);
  keychain_ = std::make_shared<app::MemoryKeychainStore>();
  sessions_ = testSessionStore(keychain_, dir_.path());
  refresher_ = std::make_unique<app::SessionRefresher>(app::SessionRefresher::Deps{
      sessions_,
      [](const app::SessionRefresher::RefreshRequest&) -> Result<QJsonObject> {
        return QJsonObject{};
      },
      {}});

  ChatViewModelDeps deps;
  deps.storage = &storage_;
  deps.sessions = sessions_;
  deps.refresher = refresher_.get();
  deps.keychain = keychain_;
  deps.makeClient = [this](const ClientConfig& cfg) -> std::shared_ptr<ChatClient> {
    auto client = std::make_shared<FakeChatClient>(cfg);
    clients_.push_back(client);
    return client;
  };
  deps.historyUnavailable = [] { return std::optional<std::string>(); };
  deps.documentsFolder = dir_.path() + "/Documents";
  deps.tempFolder = dir_.path() + "/tmp";
  deps.playSound = [](NotificationSoundEvent) {};
  vm_ = std::make_unique<ChatViewModel>(std::move(deps));
}

ComposerFixture::~ComposerFixture() = default;

void ComposerFixture::connectAs(const QString& user) {
  vm_->setAutoConnect("access-" + user, user, QString("sess-") + user, QString("refresh-") + user);
}

QStringList ComposerFixture::sentTexts() const {
  QStringList texts;
  for (const auto& client : clients_) {
    for (const auto& call : client->calls()) {
      // "text|to|text|id"
      const QStringList parts = QString::fromStdString(call).split('|');
      if (parts.size() >= 4 && parts[0] == "text")
        texts << parts.mid(2, parts.size() - 3).join('|');
    }
  }
  return texts;
}

void ComposerFixture::setSendWithReturn(bool on) { SendKeySetting::shared().setSendWithReturn(on); }

}  // namespace kandro::chat::testing
