#include "app/chat/detail/report_presenter.h"

namespace kandro::chat {

MessageReportSubject messageReportSubject(const store::KandroChatMessage& message,
                                          store::ChatKind chatKind, const std::string& peerId) {
  MessageReportSubject s;
  const bool channel = chatKind == store::ChatKind::channel;
  s.target = channel ? "post" : "message";
  if (!channel) {
    s.user = message.forwardedOriginalSenderId().value_or(message.senderKandroId());
  }
  if (chatKind != store::ChatKind::direct) s.room = peerId;
  s.messageId = message.messageId();
  return s;
}

bool reportOffersLeave(store::ChatKind chatKind) { return chatKind != store::ChatKind::direct; }

}  // namespace kandro::chat
