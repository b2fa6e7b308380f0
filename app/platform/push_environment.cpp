#include "app/platform/push_environment.h"

#include <QVariant>
#include <QXmlStreamReader>

namespace kandro::app {
namespace {

// Property-list values, enough to walk dictionaries: dict -> QVariantMap,
// array -> QVariantList, string -> QString, true/false -> bool, and the other
// scalars (integer, real, date, data) -> their text as a QByteArray, so that
// only a <string> reads as a text. Nothing on any malformed element.
std::optional<QVariant> readValue(QXmlStreamReader& xml, int depth);

std::optional<QVariant> readDict(QXmlStreamReader& xml, int depth) {
  QVariantMap map;
  while (xml.readNextStartElement()) {
    if (xml.name() != u"key") {
      return std::nullopt;
    }
    const QString key = xml.readElementText();
    if (xml.hasError() || !xml.readNextStartElement()) {
      return std::nullopt;
    }
    auto value = readValue(xml, depth + 1);
    if (!value) {
      return std::nullopt;
    }
    map.insert(key, *value);
  }
  if (xml.hasError()) {
    return std::nullopt;
  }
  return QVariant(map);
}

std::optional<QVariant> readValue(QXmlStreamReader& xml, int depth) {
  // Profiles are shallow; a deep nest is not one.
  if (depth > 64) {
    return std::nullopt;
  }
  const auto name = xml.name();
  if (name == u"dict") {
    return readDict(xml, depth);
  }
  if (name == u"array") {
    QVariantList list;
    while (xml.readNextStartElement()) {
      auto v = readValue(xml, depth + 1);
      if (!v) {
        return std::nullopt;
      }
      list.append(*v);
    }
    if (xml.hasError()) {
      return std::nullopt;
    }
    return QVariant(list);
  }
  if (name == u"true" || name == u"false") {
    const bool value = name == u"true";
    xml.skipCurrentElement();
    return QVariant(value);
  }
  if (name == u"string" || name == u"integer" || name == u"real" || name == u"date" ||
      name == u"data") {
    const bool isString = name == u"string";
    const QString text = xml.readElementText();
    if (xml.hasError()) {
      return std::nullopt;
    }
    return isString ? QVariant(text) : QVariant(text.toUtf8());
  }
  return std::nullopt;
}

}  // namespace

std::optional<QString> provisioningApsEnvironment(const QByteArray& profile) {
  const qsizetype start = profile.indexOf("<?xml");
  if (start < 0) {
    return std::nullopt;
  }
  static constexpr QByteArrayView kEnd("</plist>");
  const qsizetype end = profile.indexOf(kEnd, start);
  if (end < 0) {
    return std::nullopt;
  }
  QXmlStreamReader xml(profile.mid(start, end + kEnd.size() - start));
  if (!xml.readNextStartElement() || xml.name() != u"plist" || !xml.readNextStartElement()) {
    return std::nullopt;
  }
  auto root = readValue(xml, 0);
  if (!root || root->typeId() != QMetaType::QVariantMap) {
    return std::nullopt;
  }
  // Nothing but the end of the list may follow the root value.
  xml.readNextStartElement();
  if (xml.hasError() || !xml.isEndElement() || xml.name() != u"plist") {
    return std::nullopt;
  }
  const QVariant entitlements = root->toMap().value("Entitlements");
  if (entitlements.typeId() != QMetaType::QVariantMap) {
    return std::nullopt;
  }
  const QVariantMap ent = entitlements.toMap();
  const QVariant aps = ent.value("aps-environment");
  if (aps.typeId() != QMetaType::QString) {
    return std::nullopt;
  }
  return aps.toString();
}

QString apsEnvironmentFor(const std::optional<QByteArray>& profile) {
  if (profile && provisioningApsEnvironment(*profile) == QStringLiteral("development")) {
    return QStringLiteral("sandbox");
  }
  return QStringLiteral("production");
}

const QString& apsEnvironment() {
  static const QString value = apsEnvironmentFor(std::nullopt);
  return value;
}

}  // namespace kandro::app
