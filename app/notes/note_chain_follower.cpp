#include "app/notes/note_chain_follower.h"

#include "app/notes/media_chain.h"

namespace kandro::notes {

NoteChainFollower::NoteChainFollower(QObject* parent) : QObject(parent) {}

void NoteChainFollower::setNotes(NoteServices* n) {
  if (notes_ == n) return;
  if (notes_) notes_->disconnect(this);
  notes_ = n;
  if (n) connect(n, &NoteServices::noteFinished, this, &NoteChainFollower::noteFinished);
  emit notesChanged();
}

void NoteChainFollower::setRows(QAbstractItemModel* m) {
  if (rows_ == m) return;
  rows_ = m;
  emit rowsChanged();
}

void NoteChainFollower::noteFinished(const QString& fileId) {
  if (!notes_ || !rows_ || fileId.isEmpty()) return;
  const int role = rows_->roleNames().key("message", -1);
  if (role < 0) return;
  QList<QVariantMap> maps;
  for (int i = 0; i < rows_->rowCount(); ++i) {
    maps.push_back(rows_->data(rows_->index(i, 0), role).toMap());
  }
  continueChain(chainRowsOf(maps), fileId, *notes_->player(), *notes_->chain(),
                defaultResolveMediaPath());
}

std::vector<store::UIChatMessage> chainRowsOf(const QList<QVariantMap>& maps) {
  std::vector<store::UIChatMessage> rows;
  for (const QVariantMap& map : maps) {
    if (map.value("kind").toString() != QLatin1String("media")) continue;
    store::UIChatMessage::MediaInfo info;
    info.fileId = map.value("fileId").toString().toStdString();
    info.type = map.value("mediaType").toString().toStdString();
    info.sender = map.value("sender").toString().toStdString();
    info.isOutgoing = map.value("isOutgoing").toBool();
    const QString path = map.value("localPath").toString();
    if (!path.isEmpty()) info.localPath = path.toStdString();
    const qlonglong duration = map.value("durationMs", -1).toLongLong();
    if (duration >= 0) info.durationMs = duration;
    store::UIChatMessage row;
    row.kind = store::UIChatMessage::Media{info};
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace kandro::notes
