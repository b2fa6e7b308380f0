#include "app/chat/rows/reaction_settings_model.h"

#include <algorithm>

#include <QSettings>

#include "app/chat/reaction_panel.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"
#include "app/text/canonical_text.h"

namespace kandro::chat {
ReactionSettingsModel::ReactionSettingsModel(QObject* parent) : QObject(parent) {
  const auto settings = app::openUserSettings();
  panel_ = MessageReactions::panel(*settings);
  defaultReaction_ = app::stored::read(*settings, app::stored::kDefaultReaction);
}

QStringList ReactionSettingsModel::panel() const {
  QStringList out;
  for (const auto& e : panel_) out.push_back(QString::fromStdString(e));
  return out;
}

QStringList ReactionSettingsModel::shownEmojis() const {
  QStringList out = panel();
  const std::string def = defaultReaction_.toStdString();
  const bool listed = std::any_of(panel_.begin(), panel_.end(), [&](const std::string& e) {
    return text::canonicallyEqual(e, def);
  });
  if (!listed) out.push_back(defaultReaction_);
  return out;
}

bool ReactionSettingsModel::canRemove(const QString& emoji) const {
  return panel_.size() >= 2 &&
         !text::canonicallyEqual(emoji.toStdString(), defaultReaction_.toStdString());
}

void ReactionSettingsModel::choose(const QString& emoji) {
  if (emoji == defaultReaction_) return;
  defaultReaction_ = emoji;
  app::stored::write(*app::openUserSettings(), app::stored::kDefaultReaction, emoji);
  emit changed();
}

void ReactionSettingsModel::remove(const QString& emoji) {
  if (!canRemove(emoji)) return;
  const std::string gone = emoji.toStdString();
  panel_.erase(
      std::remove_if(panel_.begin(), panel_.end(),
                     [&](const std::string& e) { return text::canonicallyEqual(e, gone); }),
      panel_.end());
  storePanel();
  emit changed();
}

void ReactionSettingsModel::pickOther(const QString& emoji) {
  panel_ = MessageReactions::updatedPanel(emoji.toStdString(), panel_, {});
  storePanel();
  defaultReaction_ = emoji;
  app::stored::write(*app::openUserSettings(), app::stored::kDefaultReaction, emoji);
  emit changed();
}

void ReactionSettingsModel::storePanel() {
  MessageReactions::storePanel(*app::openUserSettings(), panel_);
}

}  // namespace kandro::chat
