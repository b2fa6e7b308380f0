#include "app/chat/composer/send_key_setting.h"

#include <QQmlEngine>

#include "app/client/qml_services.h"
#include "app/platform/app_language.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::chat {

namespace {

// The key names put into "Send with %@". The desktop's command key is Ctrl.
constexpr const char* kModifierKeyName = "Ctrl+Enter";
constexpr const char* kReturnKeyName = "Enter";

bool storedChoice() {
  return app::stored::read(*app::openUserSettings(), app::stored::kSendWithReturn);
}

}  // namespace

bool submitsOnKey(int key, Qt::KeyboardModifiers modifiers, bool sendWithReturn) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  if (modifiers & Qt::ShiftModifier) return false;
  if (modifiers & Qt::ControlModifier) return true;
  return sendWithReturn;
}

QString sendWithText(const QString& keyName) {
  QString text = app::localizedString("Send with %@");
  const auto at = text.indexOf(QStringLiteral("%@"));
  return at < 0 ? text : text.replace(at, 2, keyName);
}

SendKeySetting::SendKeySetting(QObject* parent)
    : QObject(parent), sendWithReturn_(storedChoice()) {}

SendKeySetting* SendKeySetting::create(QQmlEngine* engine, QJSEngine*) {
  return app::lentOrOwn<SendKeySetting>(engine,
                                        [](QJSEngine* owner) { return new SendKeySetting(owner); });
}

void SendKeySetting::setSendWithReturn(bool on) {
  app::stored::write(*app::openUserSettings(), app::stored::kSendWithReturn, on);
  if (sendWithReturn_ == on) return;
  sendWithReturn_ = on;
  emit changed();
}

QString SendKeySetting::tooltip() const {
  return sendWithReturn_ ? returnEntry() : modifierEntry();
}

QString SendKeySetting::modifierEntry() const { return sendWithText(kModifierKeyName); }

QString SendKeySetting::returnEntry() const { return sendWithText(kReturnKeyName); }

bool SendKeySetting::submits(int key, int modifiers, bool submitOnReturn) const {
  return submitsOnKey(key, Qt::KeyboardModifiers(modifiers), submitOnReturn);
}

void SendKeySetting::reload() {
  const bool stored = storedChoice();
  if (stored == sendWithReturn_) return;
  sendWithReturn_ = stored;
  emit changed();
}

}  // namespace kandro::chat
