// The one-line summary of a content report.
#include "sdk/client/requests/moderation_report.h"

#include <fmt/format.h>

namespace kandro::client {

std::string reportSummary(const frame::MessageReport& report) {
  std::string object;
  if (report.Target == "user") {
    object = "user " + report.User;
  } else if (report.Target == "room") {
    object = "room " + report.Room;
  } else if (report.Target == "post" || report.Target == "message") {
    object = report.Target + " " + report.MessageID;
    if (!report.User.empty()) object += " by " + report.User;
    if (!report.Room.empty()) object += " in " + report.Room;
  } else {
    object = report.Target;
  }
  std::string line = fmt::format("Report ({}): {}", report.Reason, object);
  if (!report.Comment.empty()) line += "\n" + report.Comment;
  return line;
}

}  // namespace kandro::client
