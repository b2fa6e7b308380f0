// `LanguageSettingsModel`: the state of the "Language" page. `chosen` starts
// from the stored app language and changes only through `choose` (a code)
// and `chooseSystem` (follow the system), each of which stores at once. The
// note on menus and dialogs shows while the choice differs from the one in
// force when the app started.
//
// Thread safety: main thread only.
#pragma once

#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>

#include "app/platform/app_language.h"

namespace kandro::settings {

class LanguageSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Told of each choice (`SettingsServices.language`); set by the page.
  Q_PROPERTY(kandro::app::AppLanguageObserver* observer READ observer WRITE setObserver NOTIFY
                 observerChanged REQUIRED)
  // The shipped translations' codes, sorted by their own names, and those
  // names in the same order.
  Q_PROPERTY(QStringList codes READ codes CONSTANT)
  Q_PROPERTY(QStringList names READ names CONSTANT)
  // True while the app follows the system's language.
  Q_PROPERTY(bool followsSystem READ followsSystem NOTIFY chosenChanged)
  // The chosen code; empty while following the system.
  Q_PROPERTY(QString chosen READ chosen NOTIFY chosenChanged)
  Q_PROPERTY(bool relaunchNoteShown READ relaunchNoteShown NOTIFY chosenChanged)

 public:
  // The launch choice is the app's (`launchAppLanguage()`); tests give
  // their own.
  explicit LanguageSettingsModel(QObject* parent = nullptr);
  LanguageSettingsModel(std::optional<QString> launchChoice, QObject* parent);

  QStringList codes() const { return codes_; }
  QStringList names() const { return names_; }
  bool followsSystem() const { return !chosen_.has_value(); }
  QString chosen() const { return chosen_.value_or(QString()); }
  bool relaunchNoteShown() const;

  // Who hears of each choice (null: the choice is only stored).
  app::AppLanguageObserver* observer() const { return observer_; }
  void setObserver(app::AppLanguageObserver* observer);

  Q_INVOKABLE void choose(const QString& code);
  Q_INVOKABLE void chooseSystem();

 signals:
  void chosenChanged();
  void observerChanged();

 private:
  void apply(const std::optional<QString>& code);

  QStringList codes_;
  QStringList names_;
  std::optional<QString> launch_;
  std::optional<QString> chosen_;
  app::AppLanguageObserver* observer_ = nullptr;
};

}  // namespace kandro::settings
