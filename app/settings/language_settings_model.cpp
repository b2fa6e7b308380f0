#include "app/settings/language_settings_model.h"

#include <QQmlEngine>

#include "app/platform/app_language.h"

namespace kandro::settings {

LanguageSettingsModel::LanguageSettingsModel(QObject* parent)
    : LanguageSettingsModel(app::launchAppLanguage(), parent) {}

LanguageSettingsModel::LanguageSettingsModel(std::optional<QString> launchChoice, QObject* parent)
    : QObject(parent),
      codes_(app::availableAppLanguages()),
      launch_(std::move(launchChoice)),
      chosen_(app::storedAppLanguage()) {
  for (const QString& code : codes_) names_ << app::languageDisplayName(code);
}

void LanguageSettingsModel::setObserver(app::AppLanguageObserver* observer) {
  if (observer_ == observer) return;
  observer_ = observer;
  emit observerChanged();
}

bool LanguageSettingsModel::relaunchNoteShown() const { return chosen_ != launch_; }

void LanguageSettingsModel::choose(const QString& code) { apply(code); }

void LanguageSettingsModel::chooseSystem() { apply(std::nullopt); }

void LanguageSettingsModel::apply(const std::optional<QString>& code) {
  const bool changed = code != chosen_;
  chosen_ = code;
  app::setAppLanguage(code, observer_);
  if (changed) emit chosenChanged();
}

}  // namespace kandro::settings
