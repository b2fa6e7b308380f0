// A received frame goes back to the pool when its dispatch ends; work that
// runs later (a listener on a background task or a call queue) gets its own
// copy.
#pragma once

#include <memory>

#include "pkg/frame/frame.h"

namespace kandro::client {

inline std::shared_ptr<const frame::Frame> frameCopy(const frame::Frame& f) {
  auto c = std::make_shared<frame::Frame>();
  c->Type = f.Type;
  c->Flags = f.Flags;
  c->Ext = f.Ext;
  c->StreamID = f.StreamID;
  if (f.Payload.present()) c->Payload = frame::PayloadBytes::copyOf(f.Payload.bytes());
  return c;
}

}  // namespace kandro::client
