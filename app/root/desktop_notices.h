// `DesktopNotices`: what asks for the person's attention while the app is
// not in front, as desktop notifications.
//
// - A peer's new message, file, picture, voice note or post (the app state
//   says which rows ask for it, muted chats left out): titled with the
//   chat's title, its body the text the chat row shows for the row
//   ("📷 Photo", "🎤 Voice message", "📎 report.pdf", …), in a group after
//   the sender's name. A click opens the chat.
// - A call ringing here: titled with the caller's name, "Voice call" or
//   "Video call", with Accept and Decline; it goes when the call stops
//   ringing, and its buttons answer the call only while it still rings. A
//   click opens the caller's chat, over which the call rings.
// - A call missed: the caller's name and "Missed"; a click opens the chat.
//
// Thread safety: main thread only, like the call model and the store it reads.
#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>

#include "app/calls/call_surface.h"

namespace kandro::app {
struct DesktopNotice;
}

namespace kandro::store {
class Chat;
class KandroChatMessage;
class StorageService;
}  // namespace kandro::store

namespace kandro::root {

class DesktopNotices : public QObject {
  Q_OBJECT

 public:
  // The keys of the ringing call's two buttons.
  static constexpr const char* kAccept = "accept";
  static constexpr const char* kDecline = "decline";

  struct Deps {
    // Shows a notification and takes back those of a tag (the app's
    // PushNotificationService); both required.
    std::function<void(const app::DesktopNotice&)> post;
    std::function<void(const QString& tag)> close;
    // Whether the app is in front (no notification then); none: never.
    std::function<bool()> inFront;
    // The contacts that name senders and callers; none: their ids. Outlives
    // this object.
    store::StorageService* storage = nullptr;
  };

  explicit DesktopNotices(Deps deps, QObject* parent = nullptr);

  // A row that asks for attention arrived in `chat`.
  void messageArrived(const store::Chat& chat, const store::KandroChatMessage& row);
  // Follows the calls of `call` (none: no call is followed any more).
  void followCalls(calls::CallSurface* call);
  // The user chose `action` on the notification posted with `tag`.
  void actionInvoked(const QString& tag, const QString& action);

 private:
  bool inFront() const { return deps_.inFront && deps_.inFront(); }
  QString nameOf(const QString& peerId) const;
  void callTransition(calls::CallSurface::State from, calls::CallSurface::State to);
  void callMissed(const QString& peerId);

  Deps deps_;
  QPointer<calls::CallSurface> call_;
  // The tag of the ringing call's notification; empty while none rings.
  QString ringTag_;
  int rings_ = 0;
};

}  // namespace kandro::root
