// NoteChainFollower: the chat screen's part of the play-next chain. When a
// note has played to its end (`NoteServices::noteFinished` of the notes it is
// given), it looks through the open chat's rows, in list order, for the next
// downloaded voice or video note and continues with it through the app's one
// player and chain.
//
// The rows are a list model whose role "message" holds each row's map
// (kind, mediaType, fileId, localPath, isOutgoing, sender, durationMs).
//
// Thread safety: main thread only.
#pragma once

#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include "app/notes/note_services.h"
#include "app/store/ui_chat_message.h"

namespace kandro::notes {

class NoteChainFollower : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kandro::notes::NoteServices* notes READ notes WRITE setNotes NOTIFY notesChanged)
  Q_PROPERTY(QAbstractItemModel* rows READ rows WRITE setRows NOTIFY rowsChanged)

 public:
  explicit NoteChainFollower(QObject* parent = nullptr);

  NoteServices* notes() const { return notes_; }
  void setNotes(NoteServices* n);
  QAbstractItemModel* rows() const { return rows_; }
  void setRows(QAbstractItemModel* m);

  // Continues the chain after `fileId` over the rows as they are now.
  void noteFinished(const QString& fileId);

 signals:
  void notesChanged();
  void rowsChanged();

 private:
  QPointer<NoteServices> notes_;
  QPointer<QAbstractItemModel> rows_;
};

// The media rows among the row maps, as the chain reads them.
std::vector<store::UIChatMessage> chainRowsOf(const QList<QVariantMap>& maps);

}  // namespace kandro::notes
