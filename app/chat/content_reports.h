// `ContentReports`: the reports the chat sends to the service's moderators,
// with the earlier messages that go with a message's report (forwarded to
// the moderators through the message actions).
//
// Threads: main thread only; the SDK call runs on the workers' pool.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/chat/chat_context.h"
#include "app/store/storage_service.h"

namespace kandro::chat {

class MessageActions;

enum class ReportTarget { message, post, user, room };
enum class ReportReason { spam, abuse, sexual, minor, violence, copyright, other };
struct ReportSubject {
  ReportTarget target = ReportTarget::message;
  std::optional<std::string> user;
  std::optional<std::string> room;
  store::MessagePtr message;
};

class ContentReports {
 public:
  // `actions` outlive the reports.
  ContentReports(ChatContext context, MessageActions& actions);

  // Calls `done` on the main thread with whether the SDK accepted the report.
  void report(const ReportSubject& subject, ReportReason reason, const QString& comment,
              std::function<void(bool)> done);
  std::vector<store::MessagePtr> reportContext(const ReportSubject& subject);

 private:
  ChatContext context_;
  MessageActions& actions_;
};

}  // namespace kandro::chat
