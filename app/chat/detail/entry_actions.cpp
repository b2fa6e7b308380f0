#include "app/chat/detail/entry_actions.h"

#include "app/chat/rows/message_menu.h"

namespace kandro::chat {

bool messageReportable(const EntryMessage& message, bool moderationNamed) {
  if (message.hasDeliveryMark) return false;
  if (!message.hasWireId) return false;
  if (!moderationNamed) return false;
  return message.kind != "system";
}

EntryActions messageEntryActions(const ChatTraits& chat, const EntryMessage& message,
                                 bool moderationNamed) {
  const bool canSelect = selectable(chat);
  const bool canWrite = writable(chat);
  const bool manages = managesChannel(chat);
  EntryActions a;
  a.select = canSelect;
  a.forward = canSelect;
  a.remove = canSelect || manages;
  a.report = messageReportable(message, moderationNamed);
  a.resend = message.kind == "text" && message.hasWireId;
  a.edit = canWrite || manages;
  a.react = reactable(chat);
  a.vote = (chat.kind == store::ChatKind::channel || canWrite) && message.hasWireId;
  a.quote = canWrite;
  return a;
}

EntryActions batchEntryActions(const ChatTraits& chat) {
  EntryActions a;
  a.select = a.forward = a.remove = selectable(chat);
  return a;
}

std::vector<std::string> actionNames(const EntryActions& a) {
  std::vector<std::string> out;
  using A = MenuAction;
  const std::pair<bool, MenuAction> named[] = {
      {a.select, A::select}, {a.forward, A::forward}, {a.remove, A::remove},
      {a.report, A::report}, {a.resend, A::resend},   {a.edit, A::edit},
      {a.react, A::palette}, {a.vote, A::vote},       {a.quote, A::quote},
  };
  for (const auto& [offered, action] : named) {
    if (offered) out.emplace_back(actionInfo(action).name);
  }
  return out;
}

}  // namespace kandro::chat
