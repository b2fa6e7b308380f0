// `ContentReports`: the reports `ChatViewModel` sends to the service's
// moderators, owned by it, with the earlier messages that go with a
// message's report.
//
// Threads: main thread only, like its view model.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/store/storage_service.h"

namespace kandro::chat {

class ChatViewModel;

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
  // `vm` owns the reports and outlives them.
  explicit ContentReports(ChatViewModel& vm);

  // Calls `done` on the main thread with whether the SDK accepted the report.
  void report(const ReportSubject& subject, ReportReason reason, const QString& comment,
              std::function<void(bool)> done);
  std::vector<store::MessagePtr> reportContext(const ReportSubject& subject);

 private:
  ChatViewModel& vm_;
};

}  // namespace kandro::chat
