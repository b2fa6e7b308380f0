// Content reports: checked, summed up in one line and sent to the service's
// moderation account as an end-to-end sealed message. A report never leaves
// in the clear: without a key manager, against a server without end-to-end
// encryption, or when sealing for the account leaves the body plain, it is
// refused before anything is queued.
#include "sdk/client/requests/moderation_report.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "sdk/client/client.h"
#include "sdk/client/requests/moderation_errors.h"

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

Result<bool> Client::reportTravelsSealed(const std::string&) {
  if (!keyManager()) return false;
  if (session_.server().seen() && !session_.server().e2ee()) return false;
  return true;
}

Client::SendOutcome Client::SendReport(const frame::MessageReport& report) {
  const std::string account = ModerationAccount();
  if (account.empty()) return {"", ErrReportNoModeration};
  if (Status s = report.Check(); !s.ok()) return {"", s};
  auto sealed = reportTravelsSealed(account);
  if (!sealed.ok()) return {"", sealed.error()};
  if (!*sealed) return {"", ErrReportNotSealed};

  auto reportJson = frame::encodeJson(report);
  if (!reportJson.ok()) return {"", reportJson.error()};
  std::string body;
  try {
    nlohmann::ordered_json j;
    j["report"] = nlohmann::ordered_json::parse(*reportJson);
    j["text"] = reportSummary(report);
    body = j.dump();
  } catch (const nlohmann::json::exception& e) {
    return {"", errors::make(e.what())};
  }

  // The plain text message path, except that a body the key manager leaves
  // unsealed is refused instead of queued.
  auto keys = keyManager();
  if (!keys) return {"", ErrReportNotSealed};
  frame::MessageHeader h = newMessageHeader(account, "", "");
  const std::span<const uint8_t> plain{reinterpret_cast<const uint8_t*>(body.data()), body.size()};
  std::lock_guard lk(e2eeSendMu_);
  auto out = keys->e2eeSeal(h, plain);
  if (!out.ok()) return {h.MessageID, out.error()};
  if (out->held) return {h.MessageID, okStatus()};  // sealed and sent once the keys arrive
  if (h.E2E.empty()) return {"", ErrReportNotSealed};
  if (auto cb = hooks_.onE2EESent.get()) cb(h.MessageID, true);
  return {h.MessageID, queueMessage(h, out->body)};
}

}  // namespace kandro::client
