#include "app/media/prep/power_saver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>

namespace kandro::media {
namespace {

constexpr const char* kService = "net.hadess.PowerProfiles";
constexpr const char* kPath = "/net/hadess/PowerProfiles";
constexpr const char* kInterface = "net.hadess.PowerProfiles";

// Tells the followers of the saver of each change.
class PowerSaverNotice : public QObject {
  Q_OBJECT

 public:
  static PowerSaverNotice& shared() {
    static PowerSaverNotice notice;
    return notice;
  }
  bool on = false;

 signals:
  void changed(bool on);
};

void apply(const QVariant& profile) {
  const bool on = profile.toString() == QLatin1String("power-saver");
  PowerSaverNotice& notice = PowerSaverNotice::shared();
  if (notice.on == on) return;
  notice.on = on;
  emit notice.changed(on);
}

// Receives the daemon's PropertiesChanged signal.
class PowerSaverListener : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 public slots:
  void changed(const QString& interface, const QVariantMap& changed, const QStringList&) {
    if (interface == QLatin1String(kInterface) && changed.contains("ActiveProfile"))
      apply(changed.value("ActiveProfile"));
  }
};

}  // namespace

void followPowerSaver() {
  static bool started = false;
  if (started || !QCoreApplication::instance()) return;
  started = true;
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  auto* listener = new PowerSaverListener(QCoreApplication::instance());
  bus.connect(kService, kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", listener,
              SLOT(changed(QString, QVariantMap, QStringList)));
  QDBusMessage get =
      QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
  get << QString::fromLatin1(kInterface) << QStringLiteral("ActiveProfile");
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get), listener);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, listener,
                   [](QDBusPendingCallWatcher* w) {
                     const QDBusPendingReply<QDBusVariant> reply = *w;
                     if (reply.isValid()) apply(reply.value().variant());
                     w->deleteLater();
                   });
}

bool powerSaverOn() { return PowerSaverNotice::shared().on; }

void onPowerSaverChanged(QObject* context, std::function<void(bool on)> changed) {
  QObject::connect(&PowerSaverNotice::shared(), &PowerSaverNotice::changed, context,
                   std::move(changed));
}

}  // namespace kandro::media

#include "power_saver.moc"
