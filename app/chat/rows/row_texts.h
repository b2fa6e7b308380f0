// The texts that message rows build in code: the not-sent explanation of a
// failed send, the status line's time (with its edited form), the forwarded
// header, the label of a message waiting for its key and a file's name as it
// is shown. Each is looked up
// in the app-language bundle with the English text as its key.
//
// Thread safety: the free functions may run on any thread (the bundle lookup
// may); `RowTexts` lives on the main thread like every QML object.
#pragma once

#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

class QJSEngine;
class QQmlEngine;

namespace kandro::chat {

// The explanation shown for a message that could not be sent. The four known
// reason codes are compared exactly (case and punctuation count); any other
// code, or none, gives the general text.
QString notSentText(const std::optional<QString>& reason);

// The time shown in a status line: `ts` verbatim, or "edited " and `ts` for an
// edited message.
QString statusTimeText(const QString& ts, bool edited);

// The forwarded header: "Forwarded from " and the original sender's name.
QString forwardedFromText(const QString& name);

// The label of a message waiting for its end-to-end key: "Sent before this
// device was linked" once the key is lost for good, else "Waiting for the
// key…".
QString waitingTitle(bool lost);

// The same texts for the row views. Known to QML as the singleton `RowTexts`.
class RowTexts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  static RowTexts* create(QQmlEngine*, QJSEngine*);

  // An empty `reason` stands for none.
  Q_INVOKABLE QString notSentText(const QString& reason) const;
  Q_INVOKABLE QString timeText(const QString& ts, bool edited) const;
  Q_INVOKABLE QString forwardedFrom(const QString& name) const;
  Q_INVOKABLE QString waitingTitle(bool lost) const;
  // A byte count for a file line ("12.5 KB").
  Q_INVOKABLE QString fileSizeText(double bytes) const;
  // A file's name as the rows show it (text::shownFileName): nothing in
  // it can hide, reorder or push away a part of it, such as its extension.
  Q_INVOKABLE QString fileName(const QString& name) const;
  // A fixed text of the rows ("Not Sent", "Resend", ...) in the app language.
  Q_INVOKABLE QString text(const QString& key) const;
};

}  // namespace kandro::chat
