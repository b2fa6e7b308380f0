// The received-media queue and the loop that hands its frames to the app.
#include "sdk/client/dispatch/dispatch.h"

namespace kandro::client {

void Dispatch::offerReceivedMedia(frame::FramePtr f) {
  // A transport may hand over a view into its read buffer, which its next
  // read overwrites: the queued frame keeps its own bytes.
  if (!f->Payload.owned()) f->Payload = frame::PayloadBytes::copyOf(f->Payload.bytes());
  // A full (or closed) queue drops the frame; it goes back to the pool.
  (void)recvMediaCh_.tryPush(f);
}

void Dispatch::runReceivedMedia() {
  for (;;) {
    auto f = recvMediaCh_.pop(concurrency::Context::background());
    if (!f.ok() || !*f) return;
    // Calls take received media from here once they exist.
    auto handler = env_.hooks.onMediaFrame.get();
    if (handler) handler(std::move(*f));
  }
}

}  // namespace kandro::client
