#include "app/platform/app_language.h"

#include <mutex>

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::app {
namespace {

std::mutex& bundleMu() {
  static std::mutex mu;
  return mu;
}

struct BundleState {
  QString folder = QStringLiteral(":/i18n");
  std::optional<LanguageBundle> cache;
};

BundleState& bundleState() {
  static BundleState state;
  return state;
}

QStringList catalogueCodes(const QString& folder) {
  QStringList codes;
  const QStringList files =
      QDir(folder).entryList({QStringLiteral("kandro_*.qm")}, QDir::Files, QDir::Name);
  for (const QString& f : files) {
    codes.append(f.mid(7, f.size() - 7 - 3));
  }
  return codes;
}

QString normalised(QString code) { return code.replace(u'-', u'_'); }

// The first preference that one of `available` serves: an exact match, else
// a catalogue of the preference's language alone.
QString preferredOf(const QStringList& available, const QStringList& preferences) {
  for (const QString& pref : preferences) {
    const QString p = normalised(pref);
    for (const QString& code : available) {
      if (normalised(code).compare(p, Qt::CaseInsensitive) == 0) {
        return code;
      }
    }
    const QString lang = p.section(u'_', 0, 0);
    for (const QString& code : available) {
      if (normalised(code).compare(lang, Qt::CaseInsensitive) == 0) {
        return code;
      }
    }
  }
  return {};
}

// The preferred-language list: "AppleLanguages" when it holds a list of
// texts, else the system's.
QStringList userPreferences() {
  const QVariant v = userSettingsForReading().value(app::stored::kAppleLanguages.key);
  if (v.isValid() && (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QString)) {
    return v.toStringList();
  }
  return QLocale::system().uiLanguages();
}

QString preferredLocalization(const QString& folder) {
  QStringList available = catalogueCodes(folder);
  available.removeAll(QStringLiteral("Base"));
  return preferredOf(available, userPreferences());
}

}  // namespace

void setTranslationFolder(const QString& folder) {
  std::lock_guard lock(bundleMu());
  bundleState().folder = folder;
  bundleState().cache.reset();
}

QString translationFolder() {
  std::lock_guard lock(bundleMu());
  return bundleState().folder;
}

std::optional<QString> storedAppLanguage() {
  const QSettings* group = appGroupSettingsForReading();
  if (!group) {
    return std::nullopt;
  }
  const QString v = group->value(app::stored::kAppLanguage.key).toString();
  if (v.isEmpty()) {
    return std::nullopt;
  }
  return v;
}

void setAppLanguage(const std::optional<QString>& code, AppLanguageObserver* observer) {
  auto group = openAppGroupSettings();
  auto user = openUserSettings();
  if (code) {
    if (group) {
      app::stored::write(*group, app::stored::kAppLanguage, *code);
    }
    app::stored::write(*user, app::stored::kAppleLanguages, QStringList{*code});
  } else {
    if (group) {
      group->remove(app::stored::kAppLanguage.key);
    }
    user->remove(app::stored::kAppleLanguages.key);
  }
  if (observer == nullptr) {
    return;
  }
  const QString stored = code.value_or(QString());
  QMetaObject::invokeMethod(
      observer, [observer, stored] { emit observer->appLanguageChanged(stored); },
      QThread::currentThread() == observer->thread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

QString languageDisplayName(const QString& code) {
  const QLocale locale(code);
  if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) {
    return code;
  }
  const QString name = locale.nativeLanguageName();
  if (name.isEmpty()) {
    return code;
  }
  return locale.toUpper(name.left(1)) + name.mid(1);
}

QStringList availableAppLanguages() {
  QStringList codes = catalogueCodes(translationFolder());
  codes.removeAll(QStringLiteral("Base"));
  std::stable_sort(codes.begin(), codes.end(), [](const QString& a, const QString& b) {
    return languageDisplayName(a) < languageDisplayName(b);
  });
  return codes;
}

void migrateAppLanguageSuite() {
  auto group = openAppGroupSettings();
  if (group && group->value(app::stored::kAppLanguage.key).typeId() == QMetaType::QString) {
    return;
  }
  auto legacy = openLegacyGroupSettings();
  if (!legacy) {
    return;
  }
  const QVariant v = legacy->value(app::stored::kAppLanguage.key);
  if (v.typeId() != QMetaType::QString) {
    return;
  }
  if (group) {
    app::stored::write(*group, app::stored::kAppLanguage, v.toString());
  }
}

LanguageBundle localizedBundle() {
  const std::optional<QString> stored = storedAppLanguage();
  std::lock_guard lock(bundleMu());
  BundleState& state = bundleState();
  if (state.cache && state.cache->storedChoice == stored) {
    return *state.cache;
  }
  QString code = stored.value_or(QString());
  if (code.isEmpty()) {
    code = preferredLocalization(state.folder);
  }
  if (code.isEmpty()) {
    code = QStringLiteral("en");
  }
  std::shared_ptr<QTranslator> translator = std::make_shared<QTranslator>();
  if (!translator->load(QStringLiteral("kandro_") + code, state.folder)) {
    translator.reset();
  }
  state.cache = LanguageBundle{stored, code, std::move(translator)};
  return *state.cache;
}

std::optional<QString> launchAppLanguage() {
  static const std::optional<QString> atLaunch = storedAppLanguage();
  return atLaunch;
}

QString formatLocalizedDate(const QDateTime& when, std::optional<QLocale::FormatType> dateStyle,
                            std::optional<QLocale::FormatType> timeStyle) {
  const QLocale language(localizedBundle().code);
  const QLocale locale(language.language(), language.script(), QLocale::system().territory());
  const QDateTime local = when.toLocalTime();
  QStringList parts;
  if (dateStyle) {
    parts.append(locale.toString(local.date(), *dateStyle));
  }
  if (timeStyle) {
    parts.append(locale.toString(local.time(), *timeStyle));
  }
  return parts.join(u' ');
}

QString localizedString(const char* key, const char* context) {
  const LanguageBundle bundle = localizedBundle();
  if (bundle.translator) {
    const QString t = bundle.translator->translate(context, key);
    if (!t.isEmpty()) {
      return t;
    }
  }
  return QString::fromUtf8(key);
}

void startAppLanguage(const std::function<void(const QString&)>& setLanguage) {
  migrateAppLanguageSuite();
  (void)launchAppLanguage();
  QString code = preferredLocalization(translationFolder());
  if (code.isEmpty()) {
    code = QStringLiteral("en");
  }
  if (setLanguage) {
    setLanguage(code);
  }
}

}  // namespace kandro::app
