#include "app/account/connection_settings.h"

#include <array>
#include <utility>

namespace kandro::account {

namespace {

QString trimSpacesAndTabs(const QString& s) {
  qsizetype begin = 0;
  qsizetype end = s.size();
  auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (begin < end && blank(s.at(begin))) {
    ++begin;
  }
  while (end > begin && blank(s.at(end - 1))) {
    --end;
  }
  return s.mid(begin, end - begin);
}

const char* eventName(NotificationSoundEvent event) {
  switch (event) {
    case NotificationSoundEvent::message:
      return "message";
    case NotificationSoundEvent::messageSent:
      return "messageSent";
    case NotificationSoundEvent::incomingCall:
      return "incomingCall";
    case NotificationSoundEvent::callEnded:
      return "callEnded";
  }
  return "message";
}

}  // namespace

QString serviceHost() { return QStringLiteral(KANDRO_SERVICE_HOST); }

const QStringList& transportNames() {
  static const QStringList names = {"auto", "ws", "h2", "h3", "quic", "grpc"};
  return names;
}

std::optional<int> defaultTransportPort(const QString& transport) {
  static const std::array<std::pair<const char*, int>, 5> ports = {{
      {"ws", 8443},
      {"h2", 8443},
      {"h3", 443},
      {"quic", 443},
      {"grpc", 9443},
  }};
  for (const auto& [name, port] : ports) {
    if (transport == QLatin1String(name)) {
      return port;
    }
  }
  return std::nullopt;
}

std::optional<QString> serverHost(const QString& addr) {
  QString t = trimSpacesAndTabs(addr);
  if (t.isEmpty()) {
    return std::nullopt;
  }
  const qsizetype colon = t.lastIndexOf(u':');
  if (colon >= 0) {
    t.truncate(colon);
    if (t.isEmpty()) {
      return std::nullopt;
    }
  }
  return t;
}

QString choiceKey(NotificationSoundEvent event) {
  return QStringLiteral("kandro_sound_choice_") + QLatin1String(eventName(event));
}

QString vibrationKey(NotificationSoundEvent event) {
  return QStringLiteral("kandro_vibration_enabled_") + QLatin1String(eventName(event));
}

void ConnectionAddress::setAddr(const QString& addr) {
  addr_ = addr;
  serverAddressEdited(addr);
}

void ConnectionAddress::serverAddressEdited(const QString& text) {
  if (text.isEmpty()) {
    manualHost_.reset();
    lastAuto_.reset();
    return;
  }
  const auto host = serverHost(text);
  if (host && *host != serviceHost()) {
    manualHost_ = *host;
  } else {
    manualHost_.reset();
  }
}

void ConnectionAddress::setTransport(const QString& transport) {
  if (transport == transport_) {
    return;
  }
  transport_ = transport;
  refreshAddressForTransport();
}

bool ConnectionAddress::addressIsAutomatic() const {
  if (lastAuto_) {
    return addr_ == *lastAuto_;
  }
  return addr_.isEmpty() || addr_ == serviceHost();
}

void ConnectionAddress::refreshAddressForTransport() {
  QString host;
  if (manualHost_ && !manualHost_->isEmpty()) {
    host = *manualHost_;
  } else if (auto h = serverHost(addr_)) {
    host = *h;
  } else {
    host = serviceHost();
  }
  if (transport_ == QLatin1String("auto")) {
    addr_ = host;
    lastAuto_ = host;
    return;
  }
  if (!manualHost_ && !addressIsAutomatic()) {
    return;
  }
  if (const auto port = defaultTransportPort(transport_)) {
    addr_ = host + u':' + QString::number(*port);
    lastAuto_ = addr_;
  }
}

void ConnectionAddress::load(const QString& storedAddr, const QString& storedTransport) {
  addr_ = storedAddr;
  lastAuto_ = storedAddr;
  setTransport(storedTransport);
  refreshAddressForTransport();
}

SavedConnection readSavedConnection(const QSettings& settings) {
  SavedConnection s;
  s.addr = settings.value(kSavedAddrKey, serviceHost()).toString();
  s.selfId = settings.value(kSavedSelfIdKey, QString()).toString();
  s.skipTls = settings.value(kSavedSkipTlsKey, false).toBool();
  s.transport = settings.value(kSavedTransportKey, QStringLiteral("auto")).toString();
  return s;
}

void writeSavedConnection(QSettings& settings, const SavedConnection& saved) {
  settings.setValue(kSavedAddrKey, saved.addr);
  settings.setValue(kSavedSelfIdKey, saved.selfId);
  settings.setValue(kSavedSkipTlsKey, saved.skipTls);
  settings.setValue(kSavedTransportKey, saved.transport);
}

void setECHConfig(QSettings& settings, const QString& config, const QString& key) {
  if (key.isEmpty()) {
    return;
  }
  settings.setValue(QStringLiteral("ech.config.") + key, config);
}

std::optional<QString> echConfig(const QSettings& settings, const QString& key) {
  if (key.isEmpty()) {
    return std::nullopt;
  }
  const QVariant v = settings.value(QStringLiteral("ech.config.") + key);
  if (!v.isValid()) {
    return std::nullopt;
  }
  return v.toString();
}

}  // namespace kandro::account
