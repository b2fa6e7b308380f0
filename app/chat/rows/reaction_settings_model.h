// `ReactionSettingsModel`: the default reaction settings page's state. It
// lists the quick-reaction panel (read once, when the model is made) followed
// by the default reaction when the panel lacks it; choosing a row makes its
// emoji the default, an emoji can be removed from the panel (never the
// default, never the last one) and an emoji picked elsewhere joins the panel
// and becomes the default. Every change is written to the settings at once
// ("defaultReaction", "reactionPanel"); the use counts are not touched.
//
// Thread safety: a main-thread object, like the settings it writes.
#pragma once

#include <string>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>

namespace kandro::chat {

class ReactionSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(QString defaultReaction READ defaultReaction NOTIFY changed)
  Q_PROPERTY(QStringList panel READ panel NOTIFY changed)
  Q_PROPERTY(QStringList shownEmojis READ shownEmojis NOTIFY changed)

 public:
  explicit ReactionSettingsModel(QObject* parent = nullptr);

  // The stored default; ❤️ when none is stored. Not tested for being an
  // emoji: the page lists whatever is stored.
  QString defaultReaction() const { return defaultReaction_; }
  QStringList panel() const;
  QStringList shownEmojis() const;

  // Whether the row of `emoji` offers Delete.
  Q_INVOKABLE bool canRemove(const QString& emoji) const;
  Q_INVOKABLE void choose(const QString& emoji);
  Q_INVOKABLE void remove(const QString& emoji);
  Q_INVOKABLE void pickOther(const QString& emoji);

 signals:
  void changed();

 private:
  void storePanel();

  std::vector<std::string> panel_;
  QString defaultReaction_;
};

}  // namespace kandro::chat
