// The app state and call view model as the program runs them until their
// full implementations are wired into the window: the chats come from the
// store (refreshed whenever a chat's messages change), the terms gate is
// never raised (no acceptance is ever reported as made), and the call view
// model stays idle.
//
// Thread safety: main thread only.
#pragma once

#include "app/root/root_surfaces.h"

namespace kandro::entry {

class StoreAppSurface : public root::AppSurface {
  Q_OBJECT

 public:
  explicit StoreAppSurface(QObject* parent = nullptr);

  QList<root::ChatSummary> chats() const override { return chats_; }
  void start() override;
  void setVisibleChatId(const QString& id) override { visibleChatId_ = id; }
  // Never succeeds: the service's terms are not asked here.
  void acceptTerms() override;

 private:
  void reload();

  QList<root::ChatSummary> chats_;
  QString visibleChatId_;
};

class IdleCallSurface : public root::CallSurface {
  Q_OBJECT

 public:
  using root::CallSurface::CallSurface;
  void attachClient(QObject*) override {}
  // Reports through the log that calls cannot be placed yet.
  void startCall(const QString& peerId, const QString& roomId, const QString& kind) override;
};

}  // namespace kandro::entry
