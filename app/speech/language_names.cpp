#include "app/speech/language_names.h"

#include <algorithm>
#include <vector>

#include <QLocale>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "app/platform/app_language.h"

namespace kandro::speech::TranscriptSection {

QString languageName(const QString& identifier) {
  const QString appLanguage = app::localizedBundle().code;
  QString display = appLanguage.isEmpty() ? QStringLiteral("en") : appLanguage;
  display.replace(QLatin1Char('-'), QLatin1Char('_'));
  const QString region = QLocale::territoryToCode(QLocale::system().territory());
  if (!region.isEmpty() && region != QLatin1String("ZZ")) {
    display = display.section(QLatin1Char('_'), 0, 0) + QLatin1Char('_') + region;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icu::Locale::forLanguageTag(identifier.toStdString(), status);
  if (U_FAILURE(status) || locale.isBogus() || locale.getLanguage()[0] == '\0') return identifier;
  const icu::Locale displayLocale(display.toStdString().c_str());
  // Without a name for the language ICU answers its code: no name.
  icu::UnicodeString languageOnly;
  locale.getDisplayLanguage(displayLocale, languageOnly);
  std::string languageText;
  languageOnly.toUTF8String(languageText);
  if (languageText.empty() || languageText == locale.getLanguage()) return identifier;
  icu::UnicodeString name;
  locale.getDisplayName(displayLocale, name);
  std::string text;
  name.toUTF8String(text);
  return text.empty() ? identifier : QString::fromStdString(text);
}

QStringList visibleChoices(const QStringList& choices, const QString& query,
                           const std::function<QString(const QString&)>& name) {
  struct Entry {
    QString id;
    QString name;
    QList<uint> key;
  };
  std::vector<Entry> entries;
  entries.reserve(static_cast<size_t>(choices.size()));
  for (const QString& id : choices) {
    const QString n = name(id);
    entries.push_back({id, n, n.normalized(QString::NormalizationForm_C).toUcs4()});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.key < b.key; });
  qsizetype from = 0;
  qsizetype to = query.size();
  auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (from < to && blank(query[from])) ++from;
  while (to > from && blank(query[to - 1])) --to;
  const QString needle = query.mid(from, to - from).toLower();
  QStringList out;
  for (const Entry& e : entries) {
    if (needle.isEmpty() || e.name.toLower().contains(needle)) out.append(e.id);
  }
  return out;
}

}  // namespace kandro::speech::TranscriptSection
