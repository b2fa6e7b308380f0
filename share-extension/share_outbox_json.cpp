// The JSON form of the outbox records. Written by hand so that the members
// keep their documented order ("peerId", "items", "createdAt"; "kind",
// "file", "text"); read with QJsonDocument, in any member order.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/platform/qt_json_reader.h"
#include "share-extension/share_outbox.h"

namespace kandro::share {
namespace {

// The folder is writable by any process of the user. An entry holds the
// names of its files and the texts shared with it, the targets a title per
// chat.
constexpr kandro::json::Limits kOutboxLimits = kandro::json::kDefaultLimits;

// One JSON value in compact form, with the standard escaping.
QByteArray jsonText(const QJsonValue& value) {
  const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return array.mid(1, array.size() - 2);
}

QByteArray member(const char* key, const QJsonValue& value) {
  return jsonText(QString::fromLatin1(key)) + ':' + jsonText(value);
}

std::optional<QString> optionalString(const QJsonObject& object, const QString& key, bool* ok) {
  const QJsonValue value = object.value(key);
  if (value.isUndefined() || value.isNull()) return std::nullopt;
  if (!value.isString()) *ok = false;
  return value.toString();
}

}  // namespace

QByteArray ShareOutbox::encodeEntry(const Entry& entry) {
  QByteArray items;
  for (const Item& item : entry.items) {
    if (!items.isEmpty()) items += ',';
    items += '{' + member("kind", item.kind == Item::Kind::file ? "file" : "text");
    if (item.file) items += ',' + member("file", *item.file);
    if (item.text) items += ',' + member("text", *item.text);
    items += '}';
  }
  return '{' + member("peerId", entry.peerId) + ",\"items\":[" + items + "]," +
         member("createdAt", entry.createdAt) + '}';
}

std::optional<ShareOutbox::Entry> ShareOutbox::decodeEntry(const QByteArray& json) {
  const std::optional<QJsonDocument> document = app::readQtJson(json, kOutboxLimits);
  if (!document || !document->isObject()) return std::nullopt;
  const QJsonObject object = document->object();
  const QJsonValue peerId = object.value("peerId");
  const QJsonValue items = object.value("items");
  const QJsonValue createdAt = object.value("createdAt");
  if (!peerId.isString() || !items.isArray() || !createdAt.isDouble()) return std::nullopt;
  Entry entry;
  entry.peerId = peerId.toString();
  entry.createdAt = createdAt.toDouble();
  for (const QJsonValue& value : items.toArray()) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject itemObject = value.toObject();
    const QString kind = itemObject.value("kind").toString();
    Item item;
    if (kind == QLatin1String("file")) {
      item.kind = Item::Kind::file;
    } else if (kind == QLatin1String("text")) {
      item.kind = Item::Kind::text;
    } else {
      return std::nullopt;
    }
    bool ok = true;
    item.file = optionalString(itemObject, "file", &ok);
    item.text = optionalString(itemObject, "text", &ok);
    if (!ok) return std::nullopt;
    // The folder is writable by any process of the user: a file name that
    // could leave the entry folder makes the whole entry unreadable.
    if (item.file && !isPlainName(*item.file)) return std::nullopt;
    entry.items.push_back(std::move(item));
  }
  return entry;
}

QByteArray ShareOutbox::encodeTargets(const std::vector<Target>& targets) {
  QByteArray out = "[";
  for (const Target& target : targets) {
    if (out.size() > 1) out += ',';
    out += '{' + member("peerId", target.peerId) + ',' + member("title", target.title) + '}';
  }
  return out + ']';
}

std::optional<std::vector<ShareOutbox::Target>> ShareOutbox::decodeTargets(const QByteArray& json) {
  const std::optional<QJsonDocument> document = app::readQtJson(json, kOutboxLimits);
  if (!document || !document->isArray()) return std::nullopt;
  std::vector<Target> targets;
  for (const QJsonValue& value : document->array()) {
    const QJsonValue peerId = value.toObject().value("peerId");
    const QJsonValue title = value.toObject().value("title");
    if (!peerId.isString() || !title.isString()) return std::nullopt;
    targets.push_back(Target{peerId.toString(), title.toString()});
  }
  return targets;
}

bool ShareOutbox::isPlainName(const QString& name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
         name != QLatin1String("..") && !name.contains(QChar(0));
}

}  // namespace kandro::share
