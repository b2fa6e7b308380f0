#include "app/chat/reaction_panel.h"

#include <algorithm>

#include <QSettings>
#include <QStringList>
#include <QVariantMap>

#include "app/chat/reaction_rules.h"
#include "app/platform/stored_settings.h"
#include "app/text/canonical_text.h"

namespace kandro::chat {
namespace {

bool contains(const std::vector<std::string>& panel, const std::string& emoji) {
  return std::any_of(panel.begin(), panel.end(),
                     [&](const std::string& e) { return text::canonicallyEqual(e, emoji); });
}

std::int64_t usesOf(const std::map<std::string, std::int64_t>& uses, const std::string& emoji) {
  const auto it = uses.find(text::canonicalForm(emoji));
  return it == uses.end() ? 0 : it->second;
}

}  // namespace

const std::array<const char*, 8> MessageReactions::defaultPanel = {
    "\u2764\uFE0F", "\U0001F44D", "\U0001F602", "\U0001F62E",
    "\U0001F622",   "\U0001F64F", "\U0001F4A9", "\U0001F91D",
};

std::vector<std::string> MessageReactions::defaults() {
  return {defaultPanel.begin(), defaultPanel.end()};
}

std::vector<std::string> MessageReactions::panel(QSettings& settings) {
  const QVariant stored = settings.value(app::stored::kReactionPanel.key);
  QStringList entries;
  if (stored.typeId() == QMetaType::QStringList) {
    entries = stored.toStringList();
  } else if (stored.typeId() == QMetaType::QString) {
    // The settings file keeps a list of one text as that text.
    entries = QStringList{stored.toString()};
  } else if (stored.typeId() == QMetaType::QVariantList) {
    for (const QVariant& v : stored.toList()) {
      if (v.typeId() != QMetaType::QString) return defaults();
      entries.push_back(v.toString());
    }
  } else {
    return defaults();
  }
  std::vector<std::string> out;
  for (const QString& e : entries) {
    std::string emoji = e.toStdString();
    if (isSingleReactionEmoji(emoji)) out.push_back(std::move(emoji));
  }
  return out;
}

std::vector<std::vector<std::string>> MessageReactions::rowsOf(
    const std::vector<std::string>& panel) {
  const auto split = std::min(panel.size(), kFirstRow);
  std::vector<std::vector<std::string>> rows{{panel.begin(), panel.begin() + split}};
  if (panel.size() > kFirstRow) rows.emplace_back(panel.begin() + split, panel.end());
  return rows;
}

std::vector<std::vector<std::string>> MessageReactions::panelRows(QSettings& settings) {
  return rowsOf(panel(settings));
}

std::vector<std::string> MessageReactions::updatedPanel(
    const std::string& emoji, const std::vector<std::string>& panel,
    const std::map<std::string, std::int64_t>& uses) {
  if (contains(panel, emoji)) return panel;
  std::vector<std::string> out = panel;
  if (out.size() < kFullPanel) {
    out.push_back(emoji);
    return out;
  }
  std::size_t candidate = 0;
  for (std::size_t i = 1; i < out.size(); ++i) {
    if (usesOf(uses, out[i]) <= usesOf(uses, out[candidate])) candidate = i;
  }
  out[candidate] = emoji;
  return out;
}

std::map<std::string, std::int64_t> MessageReactions::uses(QSettings& settings) {
  const QVariantMap stored = settings.value(app::stored::kReactionUses.key).toMap();
  std::map<std::string, std::int64_t> out;
  for (auto it = stored.begin(); it != stored.end(); ++it) {
    const auto type = it.value().typeId();
    if (type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::UInt &&
        type != QMetaType::ULongLong) {
      return {};
    }
    out[text::canonicalForm(it.key().toStdString())] += it.value().toLongLong();
  }
  return out;
}

void MessageReactions::storePanel(QSettings& settings, const std::vector<std::string>& panel) {
  QStringList list;
  for (const std::string& e : panel) list.push_back(QString::fromStdString(e));
  app::stored::write(settings, app::stored::kReactionPanel, list);
}

void MessageReactions::noteUse(QSettings& settings, const std::string& emoji) {
  if (!isSingleReactionEmoji(emoji)) return;
  std::map<std::string, std::int64_t> counts = uses(settings);
  ++counts[text::canonicalForm(emoji)];
  QVariantMap stored;
  for (const auto& [key, count] : counts) {
    stored.insert(QString::fromStdString(key), QVariant::fromValue<qlonglong>(count));
  }
  app::stored::write(settings, app::stored::kReactionUses, stored);
  storePanel(settings, updatedPanel(emoji, panel(settings), counts));
}

}  // namespace kandro::chat
