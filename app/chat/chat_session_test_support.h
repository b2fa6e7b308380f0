// The tests' chat view model over a session of its own, and the whole
// session under it.
#pragma once

#include <memory>
#include <utility>

#include <QtGlobal>

#include "app/account/session_connection.h"
#include "app/chat/chat_view_model.h"

namespace kandro::chat::testing {

// A chat view model over a session of its own made from the same
// dependencies, as the app's session view model builds the two. The session
// is the view model's child: it goes with the view model, after it.
inline std::unique_ptr<ChatViewModel> makeChatWithSession(ChatViewModelDeps deps) {
  auto* session = new account::SessionConnection(static_cast<const SessionDeps&>(deps));
  auto vm = std::make_unique<ChatViewModel>(*session, std::move(deps));
  session->setParent(vm.get());
  return vm;
}

// The whole session under a view model made by `makeChatWithSession`.
inline account::SessionConnection& sessionOf(const ChatViewModel& vm) {
  auto* session = qobject_cast<account::SessionConnection*>(&vm.session());
  if (!session) qFatal("the view model's session is not a SessionConnection");
  return *session;
}

}  // namespace kandro::chat::testing
