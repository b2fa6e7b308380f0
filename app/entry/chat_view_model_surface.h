// `ChatViewModelSurface`: the chat view model seen through the session
// surface that the root window and the sign-in screens bind to. It mirrors
// every published value of the view model and hands the user's edits back,
// so the screens and the view model always agree.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>

#include "app/account/chat_surface.h"
#include "app/account/credential_changes.h"
#include "app/chat/chat_view_model.h"

namespace kandro::entry {

class ChatViewModelSurface : public account::ChatSurface {
  Q_OBJECT

 public:
  // `vm` must outlive this object.
  explicit ChatViewModelSurface(chat::ChatViewModel& vm, QObject* parent = nullptr);
  // Owns `vm`: the view model goes with this object. The e-mail change and
  // password reset run over it with `credentials`.
  ChatViewModelSurface(std::unique_ptr<chat::ChatViewModel> vm,
                       account::CredentialChanges::Deps credentials, QObject* parent = nullptr);
  ~ChatViewModelSurface() override;

  chat::ChatViewModel& viewModel() const { return vm_; }

  void setTransport(const QString& v) override;
  void loadSavedConnection() override;
  void saveConnection() override;
  bool hasStoredSession() const override;
  bool resumeStoredSession(bool flag) override;
  void connectWithPassword(const QString& password) override;
  void disconnectFromServer(bool keepCursors) override;
  void logout() override;
  // Runs `drainShareOutbox`, which the app's models set.
  void sendSharedItems() override;
  void serverAddressEdited(const QString& text) override;
  QObject* client() const override;
  QObject* accountModel() const override { return &vm_; }
  QObject* credentials() const override { return credentials_.get(); }
  QString moderationAccount() const override;
  void notifyNetworkAvailable() override;
  void registerForPush() override;

  std::function<void()> drainShareOutbox;

 private:
  void pull();

  // Set when this object owns the view model; declared first so that it is
  // released after everything that refers to it.
  std::unique_ptr<chat::ChatViewModel> owned_;
  chat::ChatViewModel& vm_;
  // Made with an owned view model; released before it.
  std::unique_ptr<account::CredentialChanges> credentials_;
};

}  // namespace kandro::entry
