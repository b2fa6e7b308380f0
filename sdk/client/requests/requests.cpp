// The requests' environment, their shared request counter and the ordered
// answer queue.
#include "sdk/client/requests/requests.h"

#include <exception>

#include <fmt/format.h>

#include "pkg/frame/frame_types.h"

namespace kandro::client {

Requests::Requests(RequestsEnv env)
    : env_(std::move(env)),
      hooks_(env_.hooks),
      logger_(env_.logger),
      server_(env_.server),
      profileDispatch_(env_.spawn) {}

void Requests::ownFrames(FrameRoutes& routes) {
  routes.own("requests", {frame::FrameProfile},
             [this](const frame::Frame& f) { handleProfileFrame(f); });
  routes.own("requests", {frame::FrameContacts},
             [this](const frame::Frame& f) { handleContactsFrame(f); });
  routes.own("requests", {frame::FrameModerationOp},
             [this](const frame::Frame& f) { handleModerationFrame(f); });
}

std::string Requests::nextRequestId(std::string_view prefix) {
  return fmt::format("{}{}", prefix, profileReqSeq_.fetch_add(1) + 1);
}

void Requests::enqueueAnswer(std::string handler, std::function<void()> work) {
  // The queue reports faults under the name of whichever answer started its
  // drain, so each answer catches its own and names its own handler.
  auto guarded = [this, handler, work = std::move(work)] {
    try {
      work();
    } catch (const std::exception& e) {
      env_.fault(handler, e.what());
    } catch (...) {
      env_.fault(handler, "unknown fault");
    }
  };
  profileDispatch_.enqueue(std::move(guarded),
                           [this, handler](std::string_view what) { env_.fault(handler, what); });
}

}  // namespace kandro::client
