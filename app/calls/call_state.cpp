#include "app/calls/call_state.h"

#include <QCoreApplication>

namespace kandro::calls {
namespace {

bool sameText(const QString& a, const QString& b) {
  if (a == b) return true;
  return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

QString quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

QString describeInfo(const CallInfo& info) {
  return QStringLiteral(
             "Kandro.CallInfo(callID: %1, peerID: %2, roomID: %3, kind: %4, streamID: %5)")
      .arg(quoted(info.callID), quoted(info.peerID), quoted(info.roomID), quoted(info.kind))
      .arg(info.streamID);
}

}  // namespace

bool operator==(const CallInfo& a, const CallInfo& b) {
  return a.streamID == b.streamID && sameText(a.callID, b.callID) && sameText(a.peerID, b.peerID) &&
         sameText(a.roomID, b.roomID) && sameText(a.kind, b.kind);
}

bool operator==(const CallState& a, const CallState& b) {
  if (a.case_ != b.case_) return false;
  switch (a.case_) {
    case CallState::Case::outgoing:
    case CallState::Case::incoming:
    case CallState::Case::connecting:
      return a.info_ == b.info_;
    case CallState::Case::active:
      return a.info_ == b.info_ && a.hasVideo_ == b.hasVideo_;
    case CallState::Case::ended:
      return a.reason_ == b.reason_;
    case CallState::Case::idle:
      return true;
  }
  return false;
}

QString CallState::statusText() const {
  switch (case_) {
    case Case::outgoing:
      return QCoreApplication::translate("CallState", "Calling\u2026");
    case Case::connecting:
      return QCoreApplication::translate("CallState", "Connecting\u2026");
    case Case::active:
      return hasVideo_ ? QCoreApplication::translate("CallState", "Video call in progress")
                       : QCoreApplication::translate("CallState", "Voice call in progress");
    case Case::incoming:
    case Case::ended:
    case Case::idle:
      break;
  }
  return QCoreApplication::translate("CallState", "Call in progress");
}

QString CallState::describe() const {
  switch (case_) {
    case Case::outgoing:
      return QStringLiteral("outgoing(") + describeInfo(info_) + QLatin1Char(')');
    case Case::incoming:
      return QStringLiteral("incoming(") + describeInfo(info_) + QLatin1Char(')');
    case Case::connecting:
      return QStringLiteral("connecting(") + describeInfo(info_) + QLatin1Char(')');
    case Case::active:
      return QStringLiteral("active(") + describeInfo(info_) + QStringLiteral(", hasVideo: ") +
             (hasVideo_ ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')');
    case Case::ended:
      return QStringLiteral("ended(reason: ") + quoted(reason_) + QLatin1Char(')');
    case Case::idle:
      break;
  }
  return QStringLiteral("idle");
}

std::optional<SpeakerMode> speakerModeFromRaw(int raw) {
  switch (raw) {
    case 0:
      return SpeakerMode::quiet;
    case 1:
      return SpeakerMode::loud;
    case 2:
      return SpeakerMode::muted;
    default:
      return std::nullopt;
  }
}

}  // namespace kandro::calls
