#include "app/calls/call_screen_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QCoreApplication>

#include "app/store/storage_service.h"

namespace kandro::calls {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("CallScreens", text); }

QString minutesAndSeconds(int64_t total, const char* format) {
  return QString::asprintf(format, static_cast<long long>(total / 60),
                           static_cast<long long>(total % 60));
}
}  // namespace

QPointF pipCentre(QSizeF area, QPointF fraction, bool compact) {
  const double mx = compact ? 49 : 76;
  const double my = compact ? 84 : 120;
  const double w = area.width();
  const double h = area.height();
  const double x = std::max(mx, std::min(w * fraction.x(), w - mx));
  const double y = std::max(my, std::min(h * fraction.y(), h - my - 80));
  return {x, y};
}

double clampFraction(double v) {
  if (std::isnan(v)) return 0;
  return std::max(0.0, std::min(1.0, v));
}

QPointF dragFraction(QPointF start, QSizeF translation, QSizeF area) {
  return {clampFraction(start.x() + translation.width() / area.width()),
          clampFraction(start.y() + translation.height() / area.height())};
}

QString peerDisplayName(const std::optional<QString>& displayName,
                        const std::optional<QString>& givenName, const QString& peerID) {
  if (displayName) return *displayName;
  if (givenName) return *givenName;
  return peerID;
}

QString peerDisplayName(const QString& peerID, store::StorageService* storage) {
  store::ContactPtr contact = storage ? storage->chats().contact(peerID.toStdString()) : nullptr;
  if (!contact) return peerID;
  const auto text = [](const std::optional<std::string>& s) -> std::optional<QString> {
    if (!s) return std::nullopt;
    return QString::fromStdString(*s);
  };
  return peerDisplayName(text(contact->displayName()), text(contact->givenName()), peerID);
}

QString initialOf(const QString& name) {
  if (name.isEmpty()) return QString();
  // A letter outside the basic plane is two code units.
  const int length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
  return name.left(length).toUpper();
}

QString callTimerText(int64_t seconds) {
  return minutesAndSeconds(std::max<int64_t>(0, seconds), "%02lld:%02lld");
}

QString formatDuration(double seconds) {
  // The bound keeps the conversion defined; such durations are not written.
  constexpr double kLimit = static_cast<double>(std::numeric_limits<int64_t>::max() / 2);
  if (!std::isfinite(seconds) || seconds < 0 || seconds > kLimit) return QStringLiteral("0:00");
  const auto whole = static_cast<int64_t>(std::round(seconds));
  return minutesAndSeconds(whole, "%lld:%02lld");
}

QString endedTitle(const QString& reason) {
  struct Row {
    const char* reason;
    const char* title;
  };
  static constexpr Row kTitles[] = {
      {"cancelled_by_caller", QT_TRANSLATE_NOOP("CallScreens", "Call cancelled")},
      {"answered_elsewhere", QT_TRANSLATE_NOOP("CallScreens", "Answered on another device")},
      {"declined_elsewhere", QT_TRANSLATE_NOOP("CallScreens", "Declined on another device")},
      {"busy", QT_TRANSLATE_NOOP("CallScreens", "Busy")},
      {"unavailable", QT_TRANSLATE_NOOP("CallScreens", "Unavailable")},
  };
  for (const Row& row : kTitles) {
    if (reason == QLatin1String(row.reason)) return tr(row.title);
  }
  return tr("Call ended");
}

QString securitySymbol(const QString& security) {
  if (security.isEmpty()) return QString();
  if (security == QLatin1String("pending") || security == QLatin1String("encrypted")) {
    return QStringLiteral("lock.fill");
  }
  return QStringLiteral("lock.open.fill");
}

double securityOpacity(const QString& security) {
  return security == QLatin1String("pending") ? 0.5 : 1.0;
}

QString securityExplanation(const QString& security, const QString& peerName) {
  if (security == QLatin1String("encrypted")) {
    return tr("This call is end-to-end encrypted: only you and %1 hear and see it.").arg(peerName);
  }
  if (security == QLatin1String("pending")) {
    return tr("The call is being encrypted: waiting for the key of %1.").arg(peerName);
  }
  return tr("This call is not end-to-end encrypted: %1 does not use encryption yet.").arg(peerName);
}

bool showsClearBanner(const QString& security, int64_t elapsedSeconds, const QString& e2eeState,
                      const std::optional<QString>& clearAcceptedCallID,
                      const QString& currentCallID) {
  return security == QLatin1String("clear") && elapsedSeconds > 0 &&
         e2eeState == QLatin1String("ready") &&
         (!clearAcceptedCallID || *clearAcceptedCallID != currentCallID);
}

QString consentReasonText(const QString& reason) {
  if (reason == QLatin1String("keys_gone")) {
    return tr("The contact's encryption keys are no longer valid");
  }
  if (reason == QLatin1String("server")) {
    return tr("The server does not support encrypted calls yet");
  }
  return tr("The contact has no encryption keys");
}

bool callWindowIsCompact(QSizeF window) { return window.width() < 440 || window.height() < 340; }

double callWindowScale(QSizeF window) {
  return std::min(
      {window.width() / kCallScreenSize.width(), window.height() / kCallScreenSize.height(), 1.0});
}

QString callBarText(const CallState& state, std::optional<store::Date> connectedAt,
                    store::Date now) {
  if (state.is(CallState::Case::active) && connectedAt) {
    const double since = store::secondsSince1970(now) - store::secondsSince1970(*connectedAt);
    return callTimerText(since > 0 ? static_cast<int64_t>(since) : 0);
  }
  return state.statusText();
}

SpeakerMode nextSpeakerMode(SpeakerMode mode) {
  return kAllSpeakerModes[(static_cast<size_t>(mode) + 1) % kAllSpeakerModes.size()];
}

QString speakerSymbol(SpeakerMode mode) {
  switch (mode) {
    case SpeakerMode::quiet:
      return QStringLiteral("speaker.fill");
    case SpeakerMode::loud:
      return QStringLiteral("speaker.wave.3.fill");
    case SpeakerMode::muted:
      break;
  }
  return QStringLiteral("speaker.slash.fill");
}

QString micSymbol(bool muted) {
  return muted ? QStringLiteral("mic.slash.fill") : QStringLiteral("mic.fill");
}

QString cameraSymbol(LocalVideoMode mode) {
  switch (mode) {
    case LocalVideoMode::front:
      return QStringLiteral("camera.fill");
    case LocalVideoMode::back:
      return QStringLiteral("video.fill");
    case LocalVideoMode::off:
      break;
  }
  return QStringLiteral("video.slash.fill");
}

QString micLabel(bool muted) {
  return muted ? tr("Microphone muted, click to unmute") : tr("Microphone on, click to mute");
}

QString speakerLabel(SpeakerMode mode) {
  switch (mode) {
    case SpeakerMode::quiet:
      return tr("Speaker quiet, click for loud");
    case SpeakerMode::loud:
      return tr("Speaker loud, click to mute");
    case SpeakerMode::muted:
      break;
  }
  return tr("Speaker muted, click for quiet");
}

QString cameraLabel(LocalVideoMode mode) {
  switch (mode) {
    case LocalVideoMode::front:
      return tr("Front camera, tap for back");
    case LocalVideoMode::back:
      return tr("Back camera, tap to turn off");
    case LocalVideoMode::off:
      break;
  }
  return tr("Camera off, tap for front");
}

QString historyIconName(store::CallHistoryStatus status, bool isOutgoing) {
  using S = store::CallHistoryStatus;
  switch (status) {
    case S::completed:
      return isOutgoing ? QStringLiteral("phone.arrow.up.right")
                        : QStringLiteral("phone.arrow.down.left");
    case S::missed:
      return QStringLiteral("phone.arrow.down.left");
    case S::declined:
      return QStringLiteral("phone.down");
    case S::cancelled:
    case S::noAnswer:
      break;
  }
  return QStringLiteral("phone.arrow.up.right");
}

QString historyIconColor(store::CallHistoryStatus status, bool isOutgoing) {
  using S = store::CallHistoryStatus;
  if (status == S::missed || status == S::declined || status == S::noAnswer) {
    return QStringLiteral("red");
  }
  return isOutgoing ? QStringLiteral("blue") : QStringLiteral("green");
}

QString historyDetailText(store::CallHistoryStatus status, double duration) {
  using S = store::CallHistoryStatus;
  switch (status) {
    case S::completed:
      return formatDuration(duration);
    case S::missed:
      return tr("Missed");
    case S::declined:
      return tr("Declined");
    case S::cancelled:
      return tr("Cancelled");
    case S::noAnswer:
      break;
  }
  return tr("No answer");
}

QString historyKindSymbol(const QString& kind) {
  return kind == QLatin1String("video") ? QStringLiteral("video.fill")
                                        : QStringLiteral("phone.fill");
}

bool historyMatches(const QString& displayName, const QString& peerID, const QString& search) {
  if (search.isEmpty()) return true;
  return displayName.contains(search, Qt::CaseInsensitive) ||
         peerID.contains(search, Qt::CaseInsensitive);
}

}  // namespace kandro::calls
