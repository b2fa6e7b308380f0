// `ConnectPanelModel`: what the sign-in panel decides on top of the chat
// view model's published state: the keep-settings switch, the main button's
// label, enablement and action, the user-name lock and filter, and the
// log-out confirmation's message.
//
// The panel's texts are translated in QML; this model names which label is
// shown (`MainButton`) and composes the one text built in code (the log-out
// message).
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/account/chat_surface.h"
#include "app/account/username_rules.h"

namespace kandro::account {

class ConnectPanelModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kandro::account::ChatSurface* vm READ vm WRITE setVm NOTIFY vmChanged)
  Q_PROPERTY(bool saveSettings READ saveSettings WRITE setSaveSettings NOTIFY saveSettingsChanged)
  Q_PROPERTY(MainButton mainButton READ mainButton NOTIFY stateChanged)
  Q_PROPERTY(bool mainButtonEnabled READ mainButtonEnabled NOTIFY stateChanged)
  // Whether the password field holds text; the panel keeps the text itself.
  Q_PROPERTY(bool passwordEntered READ passwordEntered WRITE setPasswordEntered NOTIFY stateChanged)
  Q_PROPERTY(bool userNameLocked READ userNameLocked NOTIFY stateChanged)
  Q_PROPERTY(bool fieldsLocked READ fieldsLocked NOTIFY stateChanged)
  Q_PROPERTY(QStringList transports READ transports CONSTANT)

 public:
  enum class MainButton { Connect, Disconnect, Disconnecting };
  Q_ENUM(MainButton)

  explicit ConnectPanelModel(QObject* parent = nullptr);

  ChatSurface* vm() const { return vm_; }
  void setVm(ChatSurface* vm);
  bool saveSettings() const { return saveSettings_; }
  // Switching on stores the four settings at once; off removes nothing.
  void setSaveSettings(bool on);
  MainButton mainButton() const;
  bool mainButtonEnabled() const;
  bool passwordEntered() const { return passwordEntered_; }
  void setPasswordEntered(bool on);
  // The user-name field is locked once the installation has connected and a
  // user id is stored.
  bool userNameLocked() const;
  // Password, server, TLS and transport are locked while a connection is up
  // or changing.
  bool fieldsLocked() const;
  QStringList transports() const;

  // Each showing of the panel re-derives the keep switch from the stored
  // address (off only when an empty address is stored).
  Q_INVOKABLE void refreshOnAppear();
  // Disconnects, resumes the stored session, or signs in with `password` (the
  // field's text, used for this attempt only).
  Q_INVOKABLE void pressMainButton(const QString& password = QString());
  // The log-out confirmation's message, given the two translated paragraphs.
  Q_INVOKABLE QString logoutMessage(const QString& first, const QString& second) const;

 signals:
  void vmChanged();
  void saveSettingsChanged();
  void stateChanged();

 private:
  void applyUserNameFilter();
  void addrEdited();
  void writeSettings();

  QPointer<ChatSurface> vm_;
  bool saveSettings_ = true;
  bool passwordEntered_ = false;
};

}  // namespace kandro::account
