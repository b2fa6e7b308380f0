// The rules by which a message row decides how its bubble is drawn, kept out
// of the views so that they can be tested on their own.
//
// Thread safety: the free functions may run on any thread; `RowRules` lives
// on the main thread like every QML object.
#pragma once

#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

class QJSEngine;
class QQmlEngine;

namespace kandro::chat {

// A sticker, a voice note, a video note and a GIF without a caption stand on
// the chat background by themselves: no padding, no fill. Every other media
// type, a GIF with a caption and every other kind get the ordinary bubble.
// Types are compared exactly.
bool isBubbleless(const QString& kind, const QString& mediaType, const QString& caption);

// What a text message shows as its text, under its quote and attachments.
enum class TextElement {
  // The label of a message whose end-to-end key has not arrived.
  waitingForKey,
  // The message text (possibly empty).
  text,
  // Nothing: the text repeats the poll's question, or an empty text carries
  // attachments.
  none,
};

struct TextElementInput {
  QString body;
  // The question of the poll the message carries, when it carries one.
  std::optional<QString> pollQuestion;
  bool hasWireId = false;
  // The waiting mark of the message's wire id asks for the waiting label.
  bool waitingShown = false;
  bool hasAttachments = false;
};

// A body that equals the poll's question once white space and newlines are
// trimmed from both ends is not repeated above the poll. An empty body with a
// wire id whose waiting mark is shown gives the waiting label, before any
// other rule.
TextElement textElement(const TextElementInput& in);

// The same rules for the row views. Known to QML as the singleton `RowRules`.
class RowRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // The colour emoji font that reaction emoji are drawn in ("" when the
  // system has none): the text font draws some emoji as plain outlines.
  Q_PROPERTY(QString emojiFamily READ emojiFamily CONSTANT)

 public:
  using QObject::QObject;
  static RowRules* create(QQmlEngine*, QJSEngine*);

  QString emojiFamily() const;

  Q_INVOKABLE bool isBubbleless(const QString& kind, const QString& mediaType,
                                const QString& caption) const;
  // "waitingForKey", "text" or "none"; `hasPoll` false ignores `pollQuestion`.
  Q_INVOKABLE QString textElement(const QString& body, bool hasPoll, const QString& pollQuestion,
                                  bool hasWireId, bool waitingShown, bool hasAttachments) const;
  // The reaction a double tap puts on a message (see `doubleTapReaction`).
  Q_INVOKABLE QString doubleTapReaction() const;
};

}  // namespace kandro::chat
