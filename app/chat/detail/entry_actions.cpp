#include "app/chat/detail/entry_actions.h"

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
  const std::pair<bool, const char*> named[] = {
      {a.select, "select"}, {a.forward, "forward"}, {a.remove, "delete"},
      {a.report, "report"}, {a.resend, "resend"},   {a.edit, "edit"},
      {a.react, "react"},   {a.vote, "vote"},       {a.quote, "quote"},
  };
  for (const auto& [offered, name] : named) {
    if (offered) out.emplace_back(name);
  }
  return out;
}

}  // namespace kandro::chat
