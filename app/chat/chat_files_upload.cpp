// ChatFiles: sending files as file cards, their cancellation and re-send,
// the reset of uploads a restart interrupted, and the lookup of own cards.
//
// A card file id is "upload-" and a lower-case UUID; the SDK uploads under the
// UUID alone. The upload blocks a worker of the transfer pool until the
// client reports its outcome; the completion comes back to the main thread
// through a guarded queued call and is dropped when the workers are gone.
#include <QFile>
#include <QFileInfo>

#include "app/chat/activity_log.h"
#include "app/chat/chat_files.h"
#include "app/chat/shown_messages.h"
#include "app/diagnostics/upload_file_name.h"
#include "app/media/prep/media_folders.h"
#include "app/store/model_context.h"
#include "app/texts/localized.h"

namespace kandro::chat {
namespace {

using store::KandroChatMessage;
using store::UIChatMessage;
using StoredState = KandroChatMessage::FileState;

constexpr const char* kCardPrefix = "upload-";

QString neutralName(const QString& pathOrName) {
  return QString::fromStdString(diagnostics::uploadFileName(pathOrName.toStdString()));
}

}  // namespace

ChatFiles::ChatFiles(Inputs inputs) : in_(std::move(inputs)) {}

std::string ChatFiles::serviceFileId(const std::string& cardId) {
  return cardId.rfind(kCardPrefix, 0) == 0 ? cardId.substr(7) : cardId;
}

void ChatFiles::sendFile(const QString& path, const std::optional<QString>& targetArg) {
  const QString target = targetArg.value_or(openChat());
  const bool isOpenChat = target == openChat();
  const QString name = QFileInfo(path).fileName();
  if (!session().connected()) {
    logActivity("✗ not connected");
    return;
  }
  if (target.isEmpty()) {
    logActivity("✗ target is blank");
    return;
  }
  const QFileInfo info(path);
  if (!info.exists()) {
    logActivity("✗ file not found: " + neutralName(path));
    session().setConnectError(localizedWith("File not found: %@", name));
    return;
  }
  if (!info.isReadable()) {
    logActivity("✗ cannot read " + neutralName(path));
    session().setConnectError(
        localizedWith("Cannot read file: %@. Please check file permissions.", name));
    return;
  }
  {
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
      const QString why = probe.errorString();
      logActivity("✗ cannot open file for reading: " + why);
      session().setConnectError(localizedWith("Cannot open file: %@", why));
      return;
    }
  }
  const std::string cardId = kCardPrefix + store::Uuid::random().toString();
  std::optional<std::int64_t> size;
  if (info.isFile()) size = info.size();

  transfers_.keepSource(cardId, path);
  transfers_.setUploading(cardId, true);
  transfers_.bind(cardId, cardId);

  {
    auto chat = storage().chats().ensureChat(target.toStdString());
    if (!chat) return;
    auto row = KandroChatMessage::make(
        store::Uuid::random(), chat->id(), KandroChatMessage::MessageKind::fileNotif,
        in_.context.accountName().toStdString(), true, StoredState::uploaded, store::now());
    row->setFileName(name.toStdString());
    row->setFileSize(size);
    row->setFileId(cardId);
    (void)storage().messages().insertMessage(row, *chat, false);

    if (isOpenChat) {
      UIChatMessage listRow;
      listRow.id = store::Uuid::random();
      listRow.kind = UIChatMessage::FileNotif{cardId, name.toStdString(),  size.value_or(0),
                                              "me",   FileState::uploaded, std::nullopt};
      listRow.ts = QDateTime::currentDateTime().toString("HH:mm:ss").toStdString();
      listRow.date = store::now();
      in_.shown->append(std::move(listRow));
    }
    // Saved once the open chat shows the card, so that the store's
    // announcement finds it there; a failed save keeps the row in memory and
    // the upload goes on.
    storage().saveChanges();
  }
  startUpload(in_.context.sendingClient(), target, path, cardId, name);
}

void ChatFiles::startUpload(const std::shared_ptr<ChatClient>& client, const QString& target,
                            const QString& path, const std::string& cardId, const QString& name) {
  const QString downloads = in_.documentsFolder + "/kandro-downloads";
  workers().runTransfer([w = &workers(), this, client, target, path, cardId, name, downloads] {
    bool ok = false;
    std::optional<QString> copy;
    if (client) {
      ok = client->transfers().sendFileWithID(path, target,
                                              QString::fromStdString(serviceFileId(cardId)));
      if (ok)
        copy = media::copyToSentDownloads(path, QString::fromStdString(cardId), name, downloads);
      // A short-lived copy made for this send (a renamed video, a file with a
      // repeated name) is not needed once the sent copy is kept.
      if (copy) media::removeIfTemporary(path);
    }
    w->post([this, copy, cardId, ok, name] { finishUpload(copy, cardId, ok, name); });
  });
}

void ChatFiles::finishUpload(const std::optional<QString>& copy, const std::string& cardId, bool ok,
                             const QString& name) {
  if (copy) {
    storage().files().setFileDownloaded(cardId, copy->toStdString());
    transfers_.keepCopy(cardId, *copy);
    if (transfers_.source(cardId)) transfers_.keepSource(cardId, *copy);
  }
  setStoredFileState(cardId, ok ? StoredState::done : StoredState::idle);
  // Failed while the server could not be reached: the connection cut it off.
  if (!ok && !session().connected()) transfers_.markInterrupted(cardId);
  logActivity((ok ? "✓ upload completed: " : "✗ upload failed: ") + neutralName(name));
  transfers_.setUploading(cardId, false);
  setListFileState(
      cardId, [](FileState s) { return s == FileState::uploaded; },
      ok ? FileState::done : FileState::idle);
}

void ChatFiles::cancelUpload(const std::string& fileId) {
  transfers_.markCancelled(fileId);
  transfers_.setUploading(fileId, false);
  transfers_.stop(fileId);
  emit transfersChanged();
  setListFileState(
      fileId, [](FileState s) { return s != FileState::idle; }, FileState::idle);
  setStoredFileState(fileId, StoredState::idle);
  const std::string id = transfers_.serviceIdOf(fileId).value_or(fileId);
  auto client = session().client();
  if (!client) return;
  // The SDK is told the id it uploads under.
  workers().run([client, id] { (void)client->transfers().cancelUpload(serviceFileId(id)); });
}

void ChatFiles::resetInterruptedUploads() {
  store::FetchDescriptor<KandroChatMessage> d;
  // By the state's index: a start does not read every message for the few
  // uploads that were cut short.
  d.predicate = store::message_col::fileState ==
                    std::string(KandroChatMessage::rawValue(StoredState::uploaded)) &&
                store::message_col::isOutgoing == true && store::message_col::fileId.notNull();
  auto rows = storage().context().fetch(d);
  if (!rows.ok()) return;
  std::set<std::string> inFlight = transfers_.uploadingIds();
  inFlight.merge(transfers_.mediaIds());
  std::set<store::Uuid> changed;
  for (const store::MessagePtr& m : *rows) {
    if (m->fileState() != StoredState::uploaded || inFlight.count(*m->fileId())) continue;
    m->setFileState(StoredState::idle);
    changed.insert(m->chatId());
  }
  if (changed.empty()) return;
  storage().saveChanges();
}

void ChatFiles::sendFileForCard(const std::string& fileId, const std::string& name) {
  const std::optional<QString> path = transfers_.source(fileId);
  if (!path) {
    logActivity("sendFileForCard: no file path for " + QString::fromStdString(fileId));
    return;
  }
  setListFileState(
      fileId, [](FileState s) { return s == FileState::idle; }, FileState::uploaded);
  setStoredFileState(fileId, StoredState::uploaded);
  transfers_.setUploading(fileId, true);
  startUpload(in_.context.sendingClient(), openChat(), *path, fileId, QString::fromStdString(name));
}

store::MessagePtr ChatFiles::ownFileCard(const std::string& fileId, const std::string& name,
                                         const store::Uuid& chatId) {
  if (auto card = transfers_.cardOf(fileId)) {
    if (auto row = storage().messages().message(chatId, *card)) return row;
  }
  for (const store::MessagePtr& m : storage().messages().messages(chatId, std::nullopt, 50)) {
    if (m->kind() == KandroChatMessage::MessageKind::fileNotif && m->isOutgoing() && !m->seq() &&
        m->fileName() == name) {
      return m;
    }
  }
  return nullptr;
}

store::MessagePtr ChatFiles::ownFileCardById(const std::string& fileId) {
  const std::optional<std::string> card = transfers_.cardOf(fileId);
  if (!card || *card == fileId) return nullptr;
  return storage().messages().message(*card);
}

}  // namespace kandro::chat
