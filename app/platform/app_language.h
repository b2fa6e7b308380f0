// The app-language setting: the user may pin the app to one of its
// translation catalogues instead of following the system.
//
// The choice lives in the app group's settings under "kandro_app_language"
// (absent or empty: follow the system) and is mirrored into the user settings
// under "AppleLanguages" (a one-element list, the app's own preferred-language
// list read at the next start). Catalogues are files "kandro_<code>.qm" in the
// translation folder; the "language bundle" is the QTranslator of the chosen
// code, or none (the untranslated texts) when there is no such catalogue.
//
// Thread safety: every function may be called from any thread. The bundle
// cache sits under one process-wide mutex; the stored choice is read before
// taking it. Reads go through the calling thread's long-lived readers of the
// settings files (no file work per read); writes open their own handles.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTranslator>

namespace kandro::app {

struct LanguageBundle {
  std::optional<QString> storedChoice;
  QString code;
  // Null when the untranslated (main) texts are in force.
  std::shared_ptr<const QTranslator> translator;
};

// Tells the screens that redraw on a new choice (the root window, the contact
// list) that the stored choice changed in this process. The signal carries the
// stored text ("" when following the system) and is emitted on the thread
// the observer lives on. The app's start builds the run's one.
// Thread safety: setAppLanguage() announces to it from any thread; connect on
// its own thread.
class AppLanguageObserver : public QObject {
  Q_OBJECT

 public:
  explicit AppLanguageObserver(QObject* parent = nullptr) : QObject(parent) {}

 signals:
  void appLanguageChanged(const QString& stored);
};

// Where the catalogues are looked for; default ":/i18n" (the app's
// resources). Changing it drops the bundle cache.
void setTranslationFolder(const QString& folder);
QString translationFolder();

std::optional<QString> storedAppLanguage();
// Stores the choice and announces it to `observer`, when given.
void setAppLanguage(const std::optional<QString>& code, AppLanguageObserver* observer = nullptr);
// The catalogues' codes without "Base", sorted by their display names.
QStringList availableAppLanguages();
// The language's own name for itself, first letter capitalised by its own
// rules; the code when the system has no name for it.
QString languageDisplayName(const QString& code);
// Copies the choice from the older suite when the app group has none.
void migrateAppLanguageSuite();
LanguageBundle localizedBundle();
// The choice in force at start: read once, on first use.
std::optional<QString> launchAppLanguage();

// A date in the resolved language with the user's region; a missing style
// leaves that part out.
QString formatLocalizedDate(const QDateTime& when, std::optional<QLocale::FormatType> dateStyle,
                            std::optional<QLocale::FormatType> timeStyle);

// A user-facing text: its translation in the current bundle, else the key
// itself. `context` is the catalogue context the key was written under.
QString localizedString(const char* key, const char* context = "Kandro");

// The start-up steps in order: migrate, capture the launch choice, then hand
// the preferred language (or "en") to the SDK through `setLanguage`.
void startAppLanguage(const std::function<void(const QString&)>& setLanguage);

}  // namespace kandro::app
