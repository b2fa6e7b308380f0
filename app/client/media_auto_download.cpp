#include "app/client/media_auto_download.h"

#include <QCoreApplication>
#include <QNetworkInformation>

#include "app/client/app_notifications.h"
#include "app/client/app_paths.h"

namespace kandro::app {

MediaAutoDownload& MediaAutoDownload::shared() {
  static auto* instance = new MediaAutoDownload(true, QCoreApplication::instance());
  return *instance;
}

MediaAutoDownload::MediaAutoDownload(bool watchNetwork, QObject* parent) : QObject(parent) {
  if (!watchNetwork || !QNetworkInformation::loadDefaultBackend()) {
    return;
  }
  QNetworkInformation* info = QNetworkInformation::instance();
  connect(info, &QNetworkInformation::reachabilityChanged, this,
          &MediaAutoDownload::reportCurrentPath);
  connect(info, &QNetworkInformation::isMeteredChanged, this,
          &MediaAutoDownload::reportCurrentPath);
  // The watch starts with a report of the path as it is now.
  QMetaObject::invokeMethod(
      this, [this] { reportCurrentPath(); }, Qt::QueuedConnection);
}

void MediaAutoDownload::reportCurrentPath() {
  const QNetworkInformation* info = QNetworkInformation::instance();
  if (!info) {
    return;
  }
  pathUpdated(info->reachability() == QNetworkInformation::Reachability::Online, info->isMetered(),
              false);
}

void MediaAutoDownload::pathUpdated(bool satisfied, bool expensive, bool constrained) {
  {
    std::lock_guard lock(mu_);
    cheap_ = satisfied && !expensive && !constrained;
    constrained_ = constrained;
  }
  if (satisfied) {
    AppNotifications::post([](AppNotifications& n) { emit n.networkAvailable(); });
  }
}

bool MediaAutoDownload::shouldAutoDownload(const QString& kind) const {
  if (kind == u"photo" || kind == u"voice" || kind == u"gif" || kind == u"sticker") {
    return true;
  }
  if (kind == u"video_note") {
    std::lock_guard lock(mu_);
    return !constrained_;
  }
  if (kind == u"video") {
    {
      std::lock_guard lock(mu_);
      if (cheap_) {
        return true;
      }
    }
    const QVariant v = openUserSettings()->value(kAutoDownloadVideosOnCellularKey);
    return v.typeId() == QMetaType::Bool && v.toBool();
  }
  return false;
}

}  // namespace kandro::app
