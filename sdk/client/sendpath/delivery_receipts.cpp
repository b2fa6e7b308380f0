// The service's delivery receipts: each acknowledges its outbox entry and
// tells the app whether the message was sent or refused.
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/sendpath/message_delivery.h"

namespace kandro::client {

namespace {

// The refusal a delivery receipt's error text names: the service's known
// refusals become their sentinel errors (callers compare those with
// errors::is); any other text is carried as it came.
Error refusalOf(const std::string& wireText) {
  static const Error* const known[] = {&ErrAccountSuspended, &ErrBlocked};
  for (const Error* e : known) {
    if (wireText == e->message()) return *e;
  }
  return errors::make(wireText.empty() ? "message refused by the server" : wireText);
}

}  // namespace

void MessageDelivery::ownFrames(FrameRoutes& routes) {
  routes.own("send path", {frame::FrameDeliveryReceipt},
             [this](const frame::Frame& f) { handleDeliveryReceipt(f); });
}

void MessageDelivery::handleDeliveryReceipt(const frame::Frame& f) {
  auto receipt = frame::decodeJson<frame::DeliveryReceipt>(f.Payload.text());
  if (!receipt.ok() || receipt->MessageID.empty()) return;
  outbox_.ack(receipt->MessageID);
  // Status 128 is a refusal: never reported as sent, whatever its text.
  if (receipt->Status == 128) {
    Error failure = refusalOf(receipt->Error);
    if (auto h = env_.hooks.onE2EESendFailed.get()) {
      env_.go("onE2EESendFailed", [h, id = receipt->MessageID, failure] { h(id, failure); });
    }
    return;
  }
  if (auto h = env_.hooks.onMessageSent.get()) {
    env_.go("onMessageSent", [h, id = receipt->MessageID] { h(id); });
  }
  if (receipt->Seq > 0) {
    if (auto h = env_.hooks.onGroupMessageSent.get()) {
      env_.groupCall("onGroupMessageSent",
                     [h, id = receipt->MessageID, seq = receipt->Seq] { h(id, seq); });
    }
  }
}

}  // namespace kandro::client
