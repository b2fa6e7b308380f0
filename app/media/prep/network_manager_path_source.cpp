// NetworkManager as the network path source: `GetAll` once at start, then its
// `PropertiesChanged` signals, both on the system bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QThread>
#include <QVariantMap>

#include "app/media/prep/network_path.h"

namespace kandro::media {
namespace {

constexpr const char* kService = "org.freedesktop.NetworkManager";
constexpr const char* kPath = "/org/freedesktop/NetworkManager";
constexpr const char* kInterface = "org.freedesktop.NetworkManager";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

// NMState: 50 connected-local, 60 connected-site, 70 connected-global.
constexpr std::uint32_t kConnectedLocal = 50;
// NMMetered: 1 yes, 3 guess-yes.
constexpr std::uint32_t kMeteredYes = 1;
constexpr std::uint32_t kMeteredGuessYes = 3;

class NetworkManagerPathSource : public QObject, public NetworkPathSource {
  Q_OBJECT

 public:
  void start(Report report) override {
    report_ = std::move(report);
    // On the thread the source lives on, whichever thread asks.
    QMetaObject::invokeMethod(this, [this] { subscribe(); });
  }

 private slots:
  void onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList&) {
    if (interface == kInterface) apply(changed);
  }

 private:
  void subscribe() {
    QDBusConnection bus = QDBusConnection::systemBus();
    bus.connect(kService, kPath, kProperties, "PropertiesChanged", this,
                SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    QDBusMessage getAll = QDBusMessage::createMethodCall(kService, kPath, kProperties, "GetAll");
    getAll << QString::fromLatin1(kInterface);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(getAll), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
      QDBusPendingReply<QVariantMap> reply = *w;
      if (!reply.isError()) apply(reply.value());
      w->deleteLater();
    });
  }

  void apply(const QVariantMap& values) {
    const bool hasState = values.contains("State");
    const bool hasMetered = values.contains("Metered");
    if (!hasState && !hasMetered) return;
    if (hasState) state_ = values.value("State").toUInt();
    if (hasMetered) metered_ = values.value("Metered").toUInt();
    if (report_) report_(networkManagerPath(state_, metered_));
  }

  Report report_;
  std::uint32_t state_ = 0;
  std::uint32_t metered_ = 0;
};

}  // namespace

NetworkPath networkManagerPath(std::uint32_t state, std::uint32_t metered) {
  NetworkPath path;
  path.satisfied = state >= kConnectedLocal;
  path.expensive = metered == kMeteredYes || metered == kMeteredGuessYes;
  return path;
}

std::unique_ptr<NetworkPathSource> makeNetworkManagerPathSource() {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected() || !bus.interface()) return nullptr;
  if (!bus.interface()->isServiceRegistered(kService).value()) return nullptr;
  auto source = std::make_unique<NetworkManagerPathSource>();
  // Its signals arrive through the main thread's event loop.
  if (auto* app = QCoreApplication::instance()) source->moveToThread(app->thread());
  return source;
}

}  // namespace kandro::media

#include "network_manager_path_source.moc"
