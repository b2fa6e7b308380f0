// `PollRules`: the poll card's rules for QML (see poll_card_rules.h), on the
// state and action maps of poll_maps.h. The card calls `card` whenever its
// state, its marks or its callback change and draws what it returns.
//
// Thread safety: a main-thread object, like every QML object.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class QJSEngine;
class QQmlEngine;

namespace kandro::chat {

class PollRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  static PollRules* create(QQmlEngine*, QJSEngine*);

  // What the card shows: {kind ("Quiz" or "Poll" in the app language),
  // question, options: [{text, symbol, tone ("accent", "green", "red",
  // "secondary"), percent (text, "" while the results are hidden), share
  // (0 while hidden), enabled}], marking, answerEnabled, explanation ("" when
  // none is shown), total ("" while the results are hidden)}. An unreadable
  // state gives an empty map.
  Q_INVOKABLE QVariantMap card(const QVariantMap& state, bool takesVotes,
                               const QVariantList& marked) const;
  // A tap on the option `index`: {marked (the new marks), action (an action
  // map, or null)}.
  Q_INVOKABLE QVariantMap tap(const QVariantMap& state, bool takesVotes, const QVariantList& marked,
                              int index) const;
  // The answer of the marks as an action map, or null.
  Q_INVOKABLE QVariant answer(bool takesVotes, const QVariantList& marked) const;
  // "Answer" in the app language.
  Q_INVOKABLE QString answerTitle() const;
};

}  // namespace kandro::chat
