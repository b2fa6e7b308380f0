#include "app/account/connection_settings.h"

namespace kandro::account {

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

}  // namespace kandro::account
