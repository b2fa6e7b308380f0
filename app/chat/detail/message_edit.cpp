// Starting and saving the edit of a sent message, and the draft files of a
// post edit as QML sees them.
#include "app/chat/detail/message_edit.h"

#include <QDir>

#include "app/chat/chat_view_model.h"
#include "app/chat/message_payloads.h"
#include "app/media/prep/media_folders.h"

namespace kandro::chat {

using MessageKind = store::KandroChatMessage::MessageKind;

namespace {

store::MessagePtr storedMessage(store::StorageService& storage, const store::Uuid& id) {
  const auto found = storage.messages().messages(std::set<store::Uuid>{id});
  return found.empty() ? nullptr : found.front();
}

bool isChannelPost(const store::KandroChatMessage& message, const store::Chat& chat) {
  return message.kind() == MessageKind::post && chat.kind() == store::ChatKind::channel;
}

}  // namespace

media::PostDraftFile keptDraftFile(const store::PostAttachment& attachment) {
  media::PostDraftFile file;
  file.id = QUuid::createUuid();
  if (auto local = media::resolveMediaPath(attachment.filePath())) {
    file.url = QString::fromStdString(*local);
  } else {
    file.url = QDir(media::mediaDirectory(QString::fromStdString(attachment.mediaType())))
                   .filePath(QString::fromStdString(attachment.fileId()));
  }
  file.isVideo = attachment.mediaType() == "video";
  file.kept = QString::fromStdString(attachment.fileId());
  if (const auto& thumb = attachment.thumb()) {
    file.thumb = QByteArray(reinterpret_cast<const char*>(thumb->data()),
                            static_cast<qsizetype>(thumb->size()));
  }
  return file;
}

std::optional<EditingMessage> editingMessageFor(store::StorageService& storage,
                                                const store::Chat& chat, const store::Uuid& id,
                                                bool managesChannel) {
  const store::MessagePtr message = storedMessage(storage, id);
  if (!message || !message->canEdit(managesChannel, store::now())) return std::nullopt;
  EditingMessage out;
  out.id = id;
  out.value.text = QString::fromStdString(message->body().value_or(""));
  if (const auto& json = message->entitiesJSON()) {
    out.value.entities = decodeEntities(*json).value_or(std::vector<store::TextEntity>{});
  }
  out.captionOf = message->kind() == MessageKind::media;
  if (isChannelPost(*message, chat)) {
    std::vector<media::PostDraftFile> files;
    for (const store::AttachmentPtr& a : storage.posts().postAttachments(*message)) {
      files.push_back(keptDraftFile(*a));
    }
    out.files = std::move(files);
  }
  return out;
}

void saveEdit(ChatViewModel& vm, store::StorageService& storage, const store::Chat& chat,
              const store::Uuid& id, const text::RichTextValue& value,
              const std::optional<std::vector<media::PostDraftFile>>& files, bool managesChannel) {
  const store::MessagePtr message = storedMessage(storage, id);
  if (!message) return;
  const QString peer = QString::fromStdString(chat.peerKandroId());
  if (files && vm.posts().attachmentsChanged(*message, *files)) {
    vm.posts().edit(message, value, *files, peer);
    return;
  }
  vm.actions().editMessage(message, value.text.toStdString(), value.entities, peer, managesChannel);
}

QVariantMap draftFileToVariant(const media::PostDraftFile& file) {
  QVariantMap map{
      {"id", file.id.toString(QUuid::WithoutBraces)}, {"url", file.url}, {"isVideo", file.isVideo}};
  if (file.kept) map["kept"] = *file.kept;
  if (file.original) map["original"] = *file.original;
  if (file.thumb) map["thumb"] = *file.thumb;
  // The send flags travel only when set, so a plain draft keeps its map.
  if (file.spoiler) map["spoiler"] = true;
  if (file.asGIF) map["asGIF"] = true;
  if (file.sticker) map["sticker"] = true;
  return map;
}

std::optional<media::PostDraftFile> draftFileFromVariant(const QVariantMap& map) {
  media::PostDraftFile file;
  file.id = QUuid::fromString(map.value("id").toString());
  file.url = map.value("url").toString();
  if (file.id.isNull() || file.url.isEmpty()) return std::nullopt;
  file.isVideo = map.value("isVideo").toBool();
  if (map.contains("kept")) file.kept = map.value("kept").toString();
  if (map.contains("original")) file.original = map.value("original").toString();
  if (map.contains("thumb")) file.thumb = map.value("thumb").toByteArray();
  file.spoiler = map.value("spoiler").toBool();
  file.asGIF = map.value("asGIF").toBool();
  file.sticker = map.value("sticker").toBool();
  return file;
}

QVariantList draftFilesToVariant(const std::vector<media::PostDraftFile>& files) {
  QVariantList out;
  for (const media::PostDraftFile& f : files) out.push_back(draftFileToVariant(f));
  return out;
}

std::vector<media::PostDraftFile> draftFilesFromVariant(const QVariantList& list) {
  std::vector<media::PostDraftFile> out;
  for (const QVariant& v : list) {
    if (auto f = draftFileFromVariant(v.toMap())) out.push_back(std::move(*f));
  }
  return out;
}

QVariantMap editingMessageToVariant(const std::optional<EditingMessage>& message) {
  if (!message) return {};
  QVariantMap map{{"id", QString::fromStdString(message->id.toString())},
                  {"text", message->value.text},
                  {"entities", text::entitiesToVariant(message->value.entities)},
                  {"captionOf", message->captionOf},
                  {"hasFiles", message->files.has_value()}};
  map["files"] = message->files ? draftFilesToVariant(*message->files) : QVariantList{};
  return map;
}

}  // namespace kandro::chat
