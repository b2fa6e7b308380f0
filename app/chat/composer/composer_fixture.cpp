#include "app/chat/composer/composer_fixture.h"

#include "app/chat/chat_test_support.h"
#include "app/chat/composer/send_key_setting.h"
#include "app/store/chat_store.h"

namespace kandro::chat::testing {

ComposerFixture::ComposerFixture() {
  auto ctx = store::openChatStore(dir_.path().toStdString() + "/store");
  if (!ctx.ok()) qFatal("composer fixture: store: %s", ctx.error().message().c_str());
  context_ = *ctx;
  storage_.configure(context_);
  screen_ = std::make_unique<ScreenViewModel>(dir_.path(), storage_);
}

ComposerFixture::~ComposerFixture() = default;

QObject* ComposerFixture::chatViewModel() { return &screen_->vm(); }

void ComposerFixture::connectAs(const QString& user) { startIssuedSession(screen_->vm(), user); }

QStringList ComposerFixture::sentTexts() const {
  QStringList texts;
  for (const auto& client : screen_->clients()) {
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
