// Content reports: checked, summed up in one line and sent to the service's
// moderation account as an end-to-end sealed message. A report never leaves
// in the clear: unless messages to the account are sealed (which waits for its
// keys to be known), or when sealing for the account leaves the body plain, it
// is refused before anything is queued.
#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "sdk/client/messages/message_router.h"
#include "sdk/client/requests/moderation_errors.h"
#include "sdk/client/requests/moderation_report.h"

namespace kandro::client {

SendOutcome MessageRouter::SendReport(const frame::MessageReport& report) {
  const std::string account = env_.server.moderation();
  if (account.empty()) return {"", ErrReportNoModeration};
  if (Status s = report.Check(); !s.ok()) return {"", s};
  // Asked before the report is sent: a report held for the account's keys
  // would go as they turn out, in the clear if the account has none.
  auto sealed = env_.sealsFor ? env_.sealsFor(account) : Result<bool>(false);
  if (!sealed.ok()) return {"", sealed.error()};
  if (!*sealed) return {"", ErrReportNotSealed};

  auto reportJson = frame::encodeJson(report);
  if (!reportJson.ok()) return {"", reportJson.error()};
  // Our own encoding, read back to sit in the body with its key order.
  auto reportDoc = kandro::json::parseOrdered(*reportJson);
  if (!reportDoc) return {"", errors::make("report: the record does not read back")};
  std::string body;
  try {
    nlohmann::ordered_json j;
    j["report"] = std::move(*reportDoc);
    j["text"] = reportSummary(report);
    body = j.dump();
  } catch (const nlohmann::json::exception& e) {
    return {"", errors::make(e.what())};
  }

  // The plain text message path, except that a body the key manager leaves
  // unsealed is refused instead of queued.
  auto keys = env_.keys();
  if (!keys) return {"", ErrReportNotSealed};
  frame::MessageHeader h = newMessageHeader(account, "", "");
  const std::span<const uint8_t> plain{reinterpret_cast<const uint8_t*>(body.data()), body.size()};
  std::lock_guard lk(sendMu_);
  auto out = keys->e2eeSeal(h, plain);
  if (!out.ok()) return {h.MessageID, out.error()};
  if (out->held) return {h.MessageID, okStatus()};  // sealed and sent once the keys arrive
  if (h.E2E.empty()) return {"", ErrReportNotSealed};
  if (auto cb = env_.hooks.onE2EESent.get()) cb(h.MessageID, true);
  return {h.MessageID, queueMessage(h, out->body)};
}

}  // namespace kandro::client
