#include "app/speech/transcription_preferences.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include "app/platform/app_paths.h"
#include "app/platform/qt_json_reader.h"
#include "app/platform/stored_settings.h"

namespace kandro::speech::TranscriptionPreferences {

namespace {

struct LanguageParts {
  QString language;  // lower case; empty: none
  QString region;    // upper case; empty: none
};

bool allLetters(const QString& s) {
  return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isLetter() && c.unicode() < 128; });
}
bool allDigits(const QString& s) {
  return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
}

// The language code and region of a BCP-47 or POSIX-style identifier: the
// first part when it is 2 or 3 letters, then (after an optional four-letter
// script) a region of 2 letters or 3 digits.
LanguageParts partsOf(const QString& identifier) {
  QString id = identifier;
  id.replace(QLatin1Char('_'), QLatin1Char('-'));
  const QStringList parts = id.split(QLatin1Char('-'));
  LanguageParts out;
  if (parts.isEmpty() || parts[0].size() < 2 || parts[0].size() > 3 || !allLetters(parts[0])) {
    return out;
  }
  out.language = parts[0].toLower();
  int at = 1;
  if (at < parts.size() && parts[at].size() == 4 && allLetters(parts[at])) ++at;
  if (at < parts.size()) {
    const QString& r = parts[at];
    if ((r.size() == 2 && allLetters(r)) || (r.size() == 3 && allDigits(r))) {
      out.region = r.toUpper();
    }
  }
  return out;
}

std::optional<QJsonDocument> storedJson(const char* key) {
  const auto settings = app::openUserSettings();
  const QVariant value = settings->value(QLatin1String(key));
  if (!value.isValid()) return std::nullopt;
  // A language per chat and the list of chosen languages.
  return app::readQtJson(value.toString().toUtf8(), kandro::json::kDefaultLimits);
}

void storeJson(const char* key, const QJsonDocument& doc) {
  const auto settings = app::openUserSettings();
  settings->setValue(QLatin1String(key), QString::fromUtf8(doc.toJson(QJsonDocument::Compact)));
  settings->sync();
}

// The stored chat dictionary; nothing when missing or when a value is not a
// string.
std::optional<QJsonObject> storedChatLanguages() {
  const auto doc = storedJson(app::stored::kTranscriptionChatLanguage.key);
  if (!doc || !doc->isObject()) return std::nullopt;
  const QJsonObject object = doc->object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!it.value().isString()) return std::nullopt;
  }
  return object;
}

}  // namespace

std::optional<QString> bestLanguage(const QString& identifier, const QStringList& supported) {
  const LanguageParts wanted = partsOf(identifier);
  if (wanted.language.isEmpty()) return std::nullopt;
  QStringList candidates;
  for (const QString& s : supported) {
    if (partsOf(s).language == wanted.language) candidates.append(s);
  }
  if (candidates.isEmpty()) return std::nullopt;
  std::sort(candidates.begin(), candidates.end());
  if (!wanted.region.isEmpty()) {
    const QString suffix = QLatin1Char('-') + wanted.region;
    for (const QString& c : candidates) {
      if (c.endsWith(suffix)) return c;
    }
  }
  const QString twice = wanted.language + QLatin1Char('-') + wanted.language;
  for (const QString& c : candidates) {
    if (c.toLower() == twice) return c;
  }
  return candidates.front();
}

QStringList languages(const QStringList& supported, const QStringList& preferred) {
  if (const auto doc = storedJson(app::stored::kTranscriptionLanguages.key);
      doc && doc->isArray()) {
    const QJsonArray array = doc->array();
    QStringList stored;
    bool strings = true;
    for (const QJsonValue& v : array) {
      strings = strings && v.isString();
      stored.append(v.toString());
    }
    if (strings) return stored;
  }
  QStringList out;
  for (const QString& p : preferred) {
    const auto best = bestLanguage(p, supported);
    if (best && !out.contains(*best)) out.append(*best);
  }
  return out;
}

std::optional<QString> chatLanguage(const QString& chat) {
  const auto object = storedChatLanguages();
  if (!object || !object->contains(chat)) return std::nullopt;
  return object->value(chat).toString();
}

void setChatLanguage(const QString& language, const QString& chat) {
  QJsonObject object = storedChatLanguages().value_or(QJsonObject());
  object.insert(chat, language);
  storeJson(app::stored::kTranscriptionChatLanguage.key, QJsonDocument(object));
}

QStringList languagesForChat(const QStringList& list, const QString& chat) {
  const auto remembered = chatLanguage(chat);
  if (!remembered || !list.contains(*remembered)) return list;
  QStringList out{*remembered};
  for (const QString& l : list) {
    if (l != *remembered) out.append(l);
  }
  return out;
}

void storeLanguages(const QStringList& list) {
  storeJson(app::stored::kTranscriptionLanguages.key,
            QJsonDocument(QJsonArray::fromStringList(list)));
}

}  // namespace kandro::speech::TranscriptionPreferences
