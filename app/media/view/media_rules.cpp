#include "app/media/view/media_rules.h"

#include <cmath>

#include <QQmlEngine>

#include "app/client/app_notifications.h"
#include "app/client/qml_services.h"
#include "app/media/prep/media_folders.h"
#include "app/media/prep/power_saver.h"
#include "app/media/view/media_bubble_rules.h"
#include "app/media/view/media_image_provider.h"
#include "app/media/view/media_view_services.h"
#include "app/media/view/viewer_rules.h"
#include "app/store/ui_chat_message.h"

namespace kandro::media {
namespace {

std::optional<std::int64_t> known(double value) {
  if (!std::isfinite(value) || value < 0) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

MediaState stateOf(const QString& type, double progress, bool expired, bool uploadFailed,
                   bool present) {
  MediaState s;
  s.type = type;
  if (progress >= 0) s.progress = progress;
  s.expired = expired;
  s.uploadFailed = uploadFailed;
  s.present = present;
  return s;
}

}  // namespace

MediaRules::MediaRules(PowerSaver* saver, app::AppNotifications* notices, QObject* parent)
    : QObject(parent), saver_(saver), notices_(notices) {
  if (saver_ != nullptr) connect(saver_, &PowerSaver::changed, this, &MediaRules::lowPowerChanged);
}

MediaRules* MediaRules::create(QQmlEngine* engine, QJSEngine*) {
  MediaViewServices* services = app::servicesOf<MediaViewServices>(engine);
  return new MediaRules(services->powerSaver(), services->notices());
}

bool MediaRules::lowPower() const { return saver_ != nullptr && saver_->on(); }

QSizeF MediaRules::bubbleSize(const QString& type, double width, double height) const {
  return media::bubbleSize(type, known(width), known(height));
}

double MediaRules::fillAspectRatio(double width, double height) const {
  return media::fillAspectRatio(known(width), known(height));
}

QString MediaRules::durationText(double ms) const {
  return media::durationText(known(ms).value_or(0));
}

bool MediaRules::showsDurationBadge(const QString& type, double ms) const {
  return media::showsDurationBadge(type, known(ms));
}

QString MediaRules::control(const QString& type, double progress, bool expired, bool uploadFailed,
                            bool present) const {
  return mediaControlName(mediaControl(stateOf(type, progress, expired, uploadFailed, present)));
}

QString MediaRules::click(const QString& type, double progress, bool expired, bool uploadFailed,
                          bool spoiler, double reveal, bool present) const {
  MediaState s = stateOf(type, progress, expired, uploadFailed, present);
  s.spoiler = spoiler;
  s.reveal = reveal;
  return mediaClickName(mediaClick(s));
}

double MediaRules::ringFraction(double progress) const { return media::ringFraction(progress); }

QString MediaRules::resolvedPath(const QString& localPath) const {
  if (localPath.isEmpty()) return {};
  return QString::fromStdString(resolveMediaPath(localPath.toStdString()).value_or(""));
}

QString MediaRules::source(const QString& kind, const QString& pathOrBase64) const {
  if (pathOrBase64.isEmpty()) return {};
  return QStringLiteral("image://media/") + MediaImageProvider::sourceId(kind, pathOrBase64);
}

double MediaRules::zoomedBy(double current, double factor) const {
  return media::zoomedBy(current, factor);
}

double MediaRules::doubleClickZoom(double current) const { return media::doubleClickZoom(current); }

void MediaRules::openViewer(const QString& path, bool isVideo, bool loops) const {
  if (path.isEmpty() || notices_ == nullptr) return;
  emit notices_->showMediaViewer(path, isVideo, loops);
}

void MediaRules::postMediaPlayed(const QString& fileId, const QString& type,
                                 bool isOutgoing) const {
  store::UIChatMessage::MediaInfo info;
  info.fileId = fileId.toStdString();
  info.type = type.toStdString();
  info.isOutgoing = isOutgoing;
  if (notices_ == nullptr) return;
  info.postMediaPlayed(
      [this](const std::string& id) { emit notices_->mediaPlayed(QString::fromStdString(id)); });
}

}  // namespace kandro::media
