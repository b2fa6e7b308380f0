// `PostRules`: the poll editor's and the post composer's rules for QML (see
// poll_form.h and post_composer_limits.h).
//
// Form map: {question, options (texts), multiple, quiz, correct (indexes,
// ascending), explanation, anonymous}. A poll travels as a poll state map
// (poll_maps.h) with a 0 for every option, no own choices and results
// hidden, which is also what the read-only preview card draws.
//
// Thread safety: a main-thread object, like every QML object.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class QJSEngine;
class QQmlEngine;

namespace kandro::chat {

class PostRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  static PostRules* create(QQmlEngine*, QJSEngine*);

  // The editor's starting form for `poll` (a poll map, or null for a new
  // poll).
  Q_INVOKABLE QVariantMap formFor(const QVariant& poll) const;
  Q_INVOKABLE bool formValid(const QVariantMap& form) const;
  // The poll that "Done" hands over.
  Q_INVOKABLE QVariantMap makePoll(const QVariantMap& form, bool asksAnonymity) const;
  // The right answers after a click on the marker of option `index`.
  Q_INVOKABLE QVariantList toggledCorrect(const QVariantMap& form, int index) const;
  // {options, correct} after deleting the rows `offsets`, or null when the
  // deletion would leave fewer than two options.
  Q_INVOKABLE QVariant afterDeleting(const QVariantMap& form, const QVariantList& offsets) const;
  // Whether the option list may grow ("Add Option").
  Q_INVOKABLE bool canAddOption(int count) const;

  // The composer's counter: {shown, left, over}.
  Q_INVOKABLE QVariantMap counter(const QString& text) const;
  Q_INVOKABLE bool canAddMedia(int fileCount, bool isPost, bool hasPoll) const;
  Q_INVOKABLE bool canPreview(const QString& text, int fileCount, bool hasPoll) const;
  Q_INVOKABLE bool offersPoll(bool pollsAllowed, bool isPost, int fileCount) const;
  // `poll` as the read-only card draws it: no votes and no own choices; an
  // empty map for a value that is no poll.
  Q_INVOKABLE QVariantMap previewState(const QVariant& poll) const;
};

}  // namespace kandro::chat
