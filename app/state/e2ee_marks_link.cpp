#include "app/state/e2ee_marks_link.h"

#include <utility>

#include "app/client/e2ee_message_marks.h"
#include "app/client/e2ee_status.h"

namespace kandro::state {

bool E2EEMarksLink::takeWaiting(const std::string& messageId) {
  const std::optional<app::E2EEMessageMarks::Waiting> mark =
      marks_.takeWaiting(QString::fromStdString(messageId));
  return mark && mark->showsRow;
}

void E2EEMarksLink::setOnWaitingMessage(WaitingHandler handler) {
  if (!handler) return status_.setOnWaitingMessage({});
  status_.setOnWaitingMessage(
      [handler = std::move(handler)](const QString& sender, const QString& recipient,
                                     const QString& messageId, int64_t timestamp) {
        handler(sender.toStdString(), recipient.toStdString(), messageId.toStdString(), timestamp);
      });
}

}  // namespace kandro::state
