// `AppViewModelSurface`: the app state (`state::AppViewModel`) seen through
// the surface that the root window and the terms gate bind to. It owns the
// app state and the view of the chat view model that the app state works
// with, publishes the app state's chats as `root::ChatSummary` rows, and
// keeps the terms flag the same on both sides: the app state raises it after
// a connection when the service reports terms the user has not accepted, an
// accepted version clears it, and the gate's sign-out clears it from here.
//
// Thread safety: main thread only, like both view models.
#pragma once

#include <memory>

#include "app/calls/call_view_model.h"
#include "app/chat/chat_view_model.h"
#include "app/entry/call_host_adapter.h"
#include "app/entry/chat_view_model_host.h"
#include "app/root/root_surfaces.h"
#include "app/state/app_view_model.h"

namespace kandro::entry {

class AppViewModelSurface : public root::AppSurface {
  Q_OBJECT

 public:
  // `chat`, the chat store of `options` and `heldMarks` (the marks whose
  // waiting messages go back to the SDK once connected; none: no held
  // messages) must outlive this object.
  AppViewModelSurface(chat::ChatViewModel& chat, state::AppStateOptions options,
                      const app::E2EEMessageMarks* heldMarks = nullptr, QObject* parent = nullptr);
  ~AppViewModelSurface() override;

  state::AppViewModel& viewModel() const { return *vm_; }

  QList<root::ChatSummary> chats() const override { return chats_; }
  void start() override;
  // An id that is not a chat id counts as no chat.
  void setVisibleChatId(const QString& id) override;
  void acceptTerms() override;
  // The app state drives this call model (connects, acknowledgements,
  // call-status answers, call-back requests).
  void useCallModel(calls::CallViewModel* model);

 private:
  void reloadChats();

  store::StorageService* storage_;
  // The bus of `options`, heard for chats announced before they are shown.
  app::AppNotifications& notices_;
  store::StoreSubscription storeChanges_;
  ChatViewModelHost host_;
  // Declared after `host_`, which it uses until it is gone.
  std::unique_ptr<state::AppViewModel> vm_;
  chat::ChatViewModel& chat_;
  std::unique_ptr<CallHostAdapter> callHost_;
  QList<root::ChatSummary> chats_;
};

}  // namespace kandro::entry
