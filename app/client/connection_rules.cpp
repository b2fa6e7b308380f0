#include "app/client/connection_rules.h"

#include <array>
#include <utility>

#include "app/platform/stored_settings.h"

namespace kandro::app {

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

SavedConnection readSavedConnection(const QSettings& settings) {
  SavedConnection s;
  s.addr = settings.value(stored::kSavedAddr.name(), serviceHost()).toString();
  s.selfId = stored::read(settings, stored::kSavedSelfId);
  s.skipTls = stored::read(settings, stored::kSavedSkipTls);
  s.transport = stored::read(settings, stored::kSavedTransport);
  return s;
}

void writeSavedConnection(QSettings& settings, const SavedConnection& saved) {
  stored::write(settings, stored::kSavedAddr, saved.addr);
  stored::write(settings, stored::kSavedSelfId, saved.selfId);
  stored::write(settings, stored::kSavedSkipTls, saved.skipTls);
  stored::write(settings, stored::kSavedTransport, saved.transport);
}

bool autoConnectOn(const QSettings& settings) {
  return stored::read(settings, stored::kAutoConnect);
}

}  // namespace kandro::app
