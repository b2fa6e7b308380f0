// ChatFiles: forwarding media and file messages. A media item the
// service still holds goes by reference (a forward document, nothing
// uploaded); anything else is sent again from the local copy, after a
// download of it when there is none yet. Forwards waiting for a download
// that ends without the file are dropped.
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include "app/chat/activity_log.h"
#include "app/chat/chat_files.h"
#include "app/media/prep/media_folders.h"
#include "app/media/prep/media_preparation.h"
#include "app/store/stored_json.h"
#include "app/texts/localized.h"

namespace kandro::chat {
namespace {

using store::KandroChatMessage;
using Kind = KandroChatMessage::MessageKind;

}  // namespace

std::optional<std::string> ChatFiles::forwardMedia(const KandroChatMessage& row,
                                                   const QString& to) {
  std::optional<store::MediaPayload> payload;
  if (row.sealedMediaJSON()) {
    if (auto decoded = store::decodeMediaPayloadText(*row.sealedMediaJSON()); decoded.ok()) {
      payload = *decoded;
    }
  }
  if (!payload && row.kind() == Kind::media && row.fileId() && row.mediaType()) {
    payload = payloadFromRow(row, *row.fileId(), true);
  }
  if (!payload) return std::nullopt;
  const auto chats = storage().chats().allChats();
  const std::optional<std::string> text = payload->jsonString();
  if (!text) return std::nullopt;
  std::optional<nlohmann::json> parsed = store::readStoredJson(*text);
  if (!parsed) return std::nullopt;
  nlohmann::json& media = *parsed;
  std::string from;
  for (const store::ChatPtr& c : chats) {
    if (c->id() == row.chatId()) {
      from = c->peerKandroId();
      break;
    }
  }
  bool toChannel = false;
  for (const store::ChatPtr& c : chats) {
    if (c->peerKandroId() == to.toStdString()) {
      toChannel = c->kind() == store::ChatKind::channel;
      break;
    }
  }
  try {
    return nlohmann::json{{"media", media}, {"from", from}, {"to_channel", toChannel}}.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

void ChatFiles::forwardMediaOrFile(const store::MessagePtr& row, const QString& to) {
  const std::optional<std::string> doc = forwardMedia(*row, to);
  if (!doc) {
    (void)forwardMediaByUpload(row, to);
    return;
  }
  auto client = in_.context.sendingClient();
  const store::Uuid sourceId = row->id();
  const std::string peer = to.toStdString();
  workers().runTransfer([w = &workers(), this, client, peer, doc, sourceId, to] {
    std::optional<std::string> result;
    if (client) result = client->transfers().forwardMedia(peer, *doc);
    w->post([this, result, sourceId, to] { finishMediaForward(result, sourceId, to); });
  });
}

void ChatFiles::finishMediaForward(const std::optional<std::string>& result,
                                   const store::Uuid& sourceId, const QString& to) {
  if (!result) {
    logActivity("✗ media not forwarded");
    return;
  }
  if (!result->empty()) return;
  const auto rows = storage().messages().messages(std::set<store::Uuid>{sourceId});
  if (!rows.empty()) (void)forwardMediaByUpload(rows.front(), to);
}

bool ChatFiles::forwardMediaByUpload(const store::MessagePtr& row, const QString& to) {
  if (!row->fileId()) return false;
  const std::string fileId = *row->fileId();
  std::optional<std::string> local;
  if (row->kind() == Kind::media) {
    local = media::resolveMediaPath(row->filePath());
  } else if (row->filePath() && QFileInfo::exists(QString::fromStdString(*row->filePath()))) {
    local = row->filePath();
  }
  if (!local) {
    if (row->mediaExpiresAt() && *row->mediaExpiresAt() <= store::now()) {
      logActivity("✗ not forwarded: the file has expired");
      return false;
    }
    forwardsAwaitingDownload_[fileId].push_back(to);
    if (row->kind() == Kind::media) {
      downloadMedia(fileId);
    } else {
      workers().post([this, fileId] { downloadFile(fileId); });
    }
    return true;
  }
  const QString source = QString::fromStdString(*local);
  // Only the six media kinds go out as media; a row of any other type is
  // sent as the plain file it is.
  if (row->kind() == Kind::media && row->mediaType() && media::isMediaKind(*row->mediaType())) {
    const std::string newId = store::Uuid::random().toString();
    const QString dest = media::copyIntoMediaFolder(
        source, QString::fromStdString(*row->mediaType()), QString::fromStdString(newId));
    if (dest == source) {
      logActivity("✗ media not forwarded: " + localized("The file could not be copied."));
      return false;
    }
    store::MediaPayload payload = payloadFromRow(*row, newId, false);
    const QFileInfo copied(dest);
    if (copied.exists()) payload.size = copied.size();
    insertOutgoingMediaRow(media::PreparedMedia{dest, payload}, to);
    return true;
  }
  sendFile(source, to);
  return true;
}

void ChatFiles::resumeForwardsAwaitingDownload(const std::string& fileId) {
  auto entry = forwardsAwaitingDownload_.find(fileId);
  if (entry == forwardsAwaitingDownload_.end()) return;
  const std::vector<QString> targets = std::move(entry->second);
  forwardsAwaitingDownload_.erase(entry);
  auto rows = storage().files().mediaMessages(fileId);
  for (const store::MessagePtr& m : storage().files().fileMessages(fileId)) rows.push_back(m);
  store::MessagePtr row;
  for (const store::MessagePtr& m : rows) {
    if (m->filePath()) {
      row = m;
      break;
    }
  }
  if (!row) return;
  for (const QString& to : targets) (void)forwardMediaByUpload(row, to);
}

void ChatFiles::dropAwaitingForwards(const std::string& fileId) {
  forwardsAwaitingDownload_.erase(fileId);
}

}  // namespace kandro::chat
