// Signing other devices out: the remote-logout request the devices screen
// sends and the notice it shows for the reply.
//
// Thread safety: pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace kandro::account {

// A sign-out waiting for the user's proof: one device, or all other devices
// when `sessionId` is absent.
struct PendingSignOut {
  std::optional<QString> sessionId;
  bool wipe = false;
};

// The request text: "wipe", "confirm" ("email" or "codeword"), "session_id"
// or "all_others", and with the phrase proof "codeword" exactly as typed.
QByteArray signOutRequest(const PendingSignOut& pending, bool byEmail, const QString& codeword);

// The hours a too-new session still waits: `retryAfter` seconds rounded up
// to whole hours, at least 1.
int64_t tooNewHours(std::optional<int64_t> retryAfter);

// The notice for a reply; nothing for a completed sign-out ("status" "done").
std::optional<QString> signOutNotice(const std::optional<QJsonObject>& reply);

// Whether the reply reports a completed sign-out.
bool signOutDone(const std::optional<QJsonObject>& reply);

}  // namespace kandro::account
