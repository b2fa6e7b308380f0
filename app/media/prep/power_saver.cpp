#include "app/media/prep/power_saver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace kandro::media {
namespace {

constexpr const char* kService = "net.hadess.PowerProfiles";
constexpr const char* kPath = "/net/hadess/PowerProfiles";
constexpr const char* kInterface = "net.hadess.PowerProfiles";

bool savesPower(const QVariant& profile) {
  return profile.toString() == QLatin1String("power-saver");
}

// Receives the daemon's PropertiesChanged signal for its saver.
class PowerSaverListener : public QObject {
  Q_OBJECT

 public:
  explicit PowerSaverListener(PowerSaver* saver) : QObject(saver), saver_(saver) {}

 public slots:
  void changed(const QString& interface, const QVariantMap& changed, const QStringList&) {
    if (interface == QLatin1String(kInterface) && changed.contains("ActiveProfile"))
      saver_->setOn(savesPower(changed.value("ActiveProfile")));
  }

 private:
  PowerSaver* saver_;
};

}  // namespace

PowerSaver::PowerSaver(QObject* parent) : QObject(parent) {}

void PowerSaver::setOn(bool on) {
  if (on_ == on) return;
  on_ = on;
  emit changed(on);
}

void PowerSaver::follow() {
  if (following_ || !QCoreApplication::instance()) return;
  following_ = true;
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  auto* listener = new PowerSaverListener(this);
  bus.connect(kService, kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", listener,
              SLOT(changed(QString, QVariantMap, QStringList)));
  QDBusMessage get =
      QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
  get << QString::fromLatin1(kInterface) << QStringLiteral("ActiveProfile");
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get), listener);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                   [this](QDBusPendingCallWatcher* w) {
                     const QDBusPendingReply<QDBusVariant> reply = *w;
                     if (reply.isValid()) setOn(savesPower(reply.value().variant()));
                     w->deleteLater();
                   });
}

}  // namespace kandro::media

#include "power_saver.moc"
