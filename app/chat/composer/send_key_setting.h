// `SendKey`: the composer's one preference, whether Return alone sends. It is
// stored in the user settings under "mac.sendWithReturn" (off when absent) and
// shared by every chat screen of a QML engine, so a change made in one applies
// to all at once.
// Off: Ctrl+Return sends and Return starts a new line. On: Return sends too.
// Shift+Return always starts a new line.
//
// Thread safety: main thread only (one per QML engine, a QML singleton).
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

class QJSEngine;
class QQmlEngine;

namespace kandro::chat {

// Whether a key press in the message field submits: Return or Enter, not with
// Shift, and either with Ctrl or while `sendWithReturn` is on.
bool submitsOnKey(int key, Qt::KeyboardModifiers modifiers, bool sendWithReturn);

// The send-key text for one key name: "Send with Enter".
QString sendWithText(const QString& keyName);

class SendKeySetting : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(SendKey)
  QML_SINGLETON
  Q_PROPERTY(bool sendWithReturn READ sendWithReturn WRITE setSendWithReturn NOTIFY changed)
  // The send button's tooltip for the current choice.
  Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
  // The two entries of the send button's menu, in their order.
  Q_PROPERTY(QString modifierEntry READ modifierEntry CONSTANT)
  Q_PROPERTY(QString returnEntry READ returnEntry CONSTANT)

 public:
  // Reads the stored choice. Not default-constructible, so that QML makes
  // its singleton through create().
  explicit SendKeySetting(QObject* parent);

  // QML's setting: the one `engine` was lent (app/client/qml_services.h),
  // else one of the engine's own, made at the first ask and released with
  // the engine. It stays owned by C++.
  static SendKeySetting* create(QQmlEngine* engine, QJSEngine*);

  bool sendWithReturn() const { return sendWithReturn_; }
  void setSendWithReturn(bool on);
  QString tooltip() const;
  QString modifierEntry() const;
  QString returnEntry() const;

  // `submitsOnKey` for the message field, which is given its send-key choice.
  Q_INVOKABLE bool submits(int key, int modifiers, bool submitOnReturn) const;
  // Reads the stored choice again (after the settings changed underneath).
  Q_INVOKABLE void reload();

 signals:
  void changed();

 private:
  bool sendWithReturn_ = false;
};

}  // namespace kandro::chat
