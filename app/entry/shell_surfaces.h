// The call view model as the program runs it until calls exist: it stays
// idle and says so in the activity log when asked to place a call.
//
// Thread safety: main thread only.
#pragma once

#include "app/root/root_surfaces.h"

namespace kandro::entry {

class IdleCallSurface : public root::CallSurface {
  Q_OBJECT

 public:
  using root::CallSurface::CallSurface;
  void attachClient(QObject*) override {}
  // Reports through the log that calls cannot be placed yet.
  void startCall(const QString& peerId, const QString& roomId, const QString& kind) override;
};

}  // namespace kandro::entry
