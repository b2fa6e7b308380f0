// `PostComposerHost`: what the chat screen keeps for its post composer sheet
// and the three hooks between the sheet and the message composer. Opening
// copies the composer's text and formatting into the post; the sheet edits
// the post's text, files and poll here; closing without publishing copies a
// changed text back into the composer; publishing hands everything to the
// composer's `sendDraft` and empties the composer and the post. The files and
// the poll survive a close, so the next opening finds them again.
//
// The files are the screen's own draft (`ChatScreenComposer::draft`), the one
// the composer's strip and the media send sheet show: attaching here adds to
// it, removing here removes from it, and what the composer attached is in the
// sheet. They travel as the draft-file maps of message_edit.h, the poll as a
// poll state map (poll_maps.h). `screenState` is the screen's
// `ChatDetailState`; anything else leaves the host without a chat (all flags
// false, no files, publishing does nothing).
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "app/store/chat.h"
#include "app/text/rich_text_value.h"

// The screen state's class, for the meta-object code only.
Q_MOC_INCLUDE("app/chat/detail/chat_detail_state.h")

namespace kandro::chat {

class ChatDetailState;

// What a chat of `kind` lets the post composer do.
struct PostComposerFlags {
  bool pollsAllowed = false;
  bool asksAnonymity = false;
  bool isPost = false;
  friend bool operator==(const PostComposerFlags&, const PostComposerFlags&) = default;
};
PostComposerFlags postComposerFlags(store::ChatKind kind);

class PostComposerHost : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kandro::chat::ChatDetailState* screenState READ screenState WRITE setScreenState NOTIFY
                 flagsChanged)
  Q_PROPERTY(bool showPostComposer READ showPostComposer WRITE setShowPostComposer NOTIFY
                 showPostComposerChanged)
  Q_PROPERTY(QString text READ text NOTIFY valueChanged)
  Q_PROPERTY(QVariantList entities READ entities NOTIFY valueChanged)
  Q_PROPERTY(QVariantList files READ files WRITE setFiles NOTIFY filesChanged)
  // The same files as the draft strip draws them (`PostDraft::toVariantList`).
  Q_PROPERTY(QVariantList stripFiles READ stripFiles NOTIFY filesChanged)
  Q_PROPERTY(QVariant poll READ poll WRITE setPoll NOTIFY pollChanged)
  Q_PROPERTY(bool pollsAllowed READ pollsAllowed NOTIFY flagsChanged)
  Q_PROPERTY(bool asksAnonymity READ asksAnonymity NOTIFY flagsChanged)
  Q_PROPERTY(bool isPost READ isPost NOTIFY flagsChanged)

 public:
  explicit PostComposerHost(QObject* parent = nullptr);

  ChatDetailState* screenState() const;
  void setScreenState(ChatDetailState* state);
  bool showPostComposer() const { return show_; }
  void setShowPostComposer(bool v);
  QString text() const { return value_.text; }
  QVariantList entities() const { return text::entitiesToVariant(value_.entities); }
  QVariantList files() const;
  // The list in place of the draft's entries, deleting nothing (the crop
  // sheet has deleted what it superseded).
  void setFiles(const QVariantList& files);
  QVariantList stripFiles() const;
  QVariant poll() const { return poll_; }
  // A map that is no poll (or null) removes the poll.
  void setPoll(const QVariant& poll);
  const text::RichTextValue& value() const { return value_; }
  bool pollsAllowed() const { return flags().pollsAllowed; }
  bool asksAnonymity() const { return flags().asksAnonymity; }
  bool isPost() const { return flags().isPost; }

  // The post's text trimmed at both ends, as the preview shows it: {text,
  // entities}.
  Q_INVOKABLE QVariantMap trimmedValue() const;
  // The composer's write-post entry: the post starts from the composer's
  // text and formatting (the composer keeps them) and the sheet shows.
  Q_INVOKABLE void openPostComposer();
  // The editor's attach button: the media open panel (through the screen's
  // dialogs), and the files chosen
  // copied in as new drafts after the others, as many as there is room for
  // (10 drafts in all) when the panel returns.
  Q_INVOKABLE void attach();
  // A GIF from the picker panel (a picture when its extension is "gif" in
  // any case, else a video) or a sticker, appended as one new draft while
  // the draft has room.
  Q_INVOKABLE void addGif(const QString& path);
  Q_INVOKABLE void addSticker(const QString& path);
  // The strip's remove: the draft's temporary file and original are deleted
  // and every draft equal to it leaves the list.
  Q_INVOKABLE void removeFile(const QVariantMap& file);
  // The sheet's editor changed the post's text.
  Q_INVOKABLE void setValue(const QString& text, const QVariantList& entities);
  // The sheet closed, for whatever reason: a text that differs from the
  // composer's (text or formatting) goes into the composer.
  Q_INVOKABLE void postComposerDismissed();
  // The preview's publish button: the post leaves the chat through the
  // composer's `sendDraft`; then the composer, the text, the files and the
  // poll are emptied, whatever the send does later.
  Q_INVOKABLE void publishDraftPost();

 signals:
  void showPostComposerChanged();
  void valueChanged();
  void filesChanged();
  void pollChanged();
  void flagsChanged();

 private:
  PostComposerFlags flags() const;
  void setValueTo(const text::RichTextValue& value);

  QPointer<ChatDetailState> state_;
  bool show_ = false;
  text::RichTextValue value_;
  QVariant poll_;
};

}  // namespace kandro::chat
