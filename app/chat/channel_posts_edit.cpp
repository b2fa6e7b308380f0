// ChannelPosts: editing a published post whose attachments changed. New and
// reworked files are prepared and uploaded one after another; untouched ones
// go again by their stored record. Nothing in the store changes until the
// service has accepted the edit; it is then stored as an edit event that the
// store applies to the post, and the new files move into the media folder.
#include <QByteArray>

#include "app/chat/activity_log.h"
#include "app/chat/channel_post_job.h"
#include "app/media/prep/media_folders.h"
#include "app/texts/localized.h"

namespace kandro::chat {
namespace {

constexpr const char* kNotRead = "A file of the post could not be read";
constexpr const char* kNotUploaded = "A file of the post was not uploaded";
constexpr const char* kNotEdited = "The post was not edited";

// The record a kept attachment is sent again with: what describes the file,
// nothing that belonged to its first publication.
store::MediaPayload keptRecord(const store::PostAttachment& a) {
  store::MediaPayload m;
  m.fileId = a.fileId();
  m.type = a.mediaType();
  m.mime = a.mime();
  m.size = a.size();
  m.w = a.width();
  m.h = a.height();
  m.durationMs = a.durationMs();
  if (const auto& thumb = a.thumb()) {
    const QByteArray bytes(reinterpret_cast<const char*>(thumb->data()),
                           static_cast<qsizetype>(thumb->size()));
    m.thumb = bytes.toBase64().toStdString();
  }
  return m;
}

}  // namespace

void ChannelPosts::edit(const store::MessagePtr& message, const RichTextValue& value,
                        const std::vector<media::PostDraftFile>& files, const QString& roomId) {
  if (!message) return;
  const RichTextValue trimmed = value.trimmed();
  auto job = std::make_shared<Job>();
  job->files = files;
  if (job->files.size() > kPostFileLimit) job->files.resize(kPostFileLimit);
  if (message->kind() != store::KandroChatMessage::MessageKind::post) return;
  if (trimmed.text.isEmpty() && job->files.empty()) return;
  std::shared_ptr<ChatClient> client = deps_.client();
  if (!client || !message->messageId()) return;
  for (const store::AttachmentPtr& a : storage().posts().postAttachments(*message)) {
    job->kept.emplace(a->fileId(), keptRecord(*a));
  }
  job->client = std::move(client);
  job->room = roomId.toStdString();
  job->messageId = *message->messageId();
  job->text = trimmed.text.toStdString();
  job->entities = trimmed.entities;
  job->selfId = deps_.selfId().toStdString();
  job->chatId = message->chatId();
  editStep(std::move(job), 0);
}

void ChannelPosts::editStep(std::shared_ptr<Job> job, std::size_t index) {
  for (; index < job->files.size(); ++index) {
    const media::PostDraftFile& f = job->files[index];
    if (!f.kept || f.original) break;
    auto it = job->kept.find(f.kept->toStdString());
    if (it == job->kept.end()) break;
    job->media.push_back(it->second);
  }
  if (index == job->files.size()) {
    sendEdit(std::move(job));
    return;
  }
  const media::PostDraftFile file = job->files[index];
  const std::string fileId = store::Uuid::random().toString();
  inBackground<std::optional<media::PreparedMedia>>(
      *deps_.pool, [file, fileId] { return preparePostFile(file, fileId); },
      [job, index](ChannelPosts& posts, std::optional<media::PreparedMedia> prepared) {
        if (!prepared) {
          posts.failEdit(kNotRead);
          return;
        }
        QPointer<ChannelPosts> weak(&posts);
        const std::string mediaJSON = prepared->payload.jsonString().value_or("{}");
        const QString path = prepared->fileURL;
        posts.deps_.transferPool->start([job, index, weak, mediaJSON, path] {
          std::optional<std::string> result =
              job->client
                  ? job->client->groups().uploadPostFile(job->room, path.toStdString(), mediaJSON)
                  : std::nullopt;
          onMainThread(weak, [job, index, result, path](ChannelPosts& posts) {
            std::optional<store::MediaPayload> uploaded;
            if (result) {
              auto decoded = store::decodeMediaPayloadText(*result);
              if (decoded.ok() && !decoded->fileId.empty()) uploaded = *decoded;
            }
            if (!uploaded) {
              posts.failEdit(kNotUploaded);
              return;
            }
            job->preparedPaths[uploaded->fileId] = path;
            job->media.push_back(std::move(*uploaded));
            posts.editStep(job, index + 1);
          });
        });
      });
}

void ChannelPosts::sendEdit(std::shared_ptr<Job> job) {
  nlohmann::json list = nlohmann::json::array();
  for (const store::MediaPayload& m : job->media) list.push_back(m.toJson());
  const std::string media = list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  inBackground<std::optional<std::string>>(
      *deps_.pool,
      [job, media]() -> std::optional<std::string> {
        if (!job->client) return std::nullopt;
        return job->client->groups().sendPostEdit(job->room, job->messageId, job->text,
                                                  entitiesJSON(job->entities), media);
      },
      [job, media](ChannelPosts& posts, std::optional<std::string> editId) {
        if (!editId) {
          posts.failEdit(kNotEdited);
          return;
        }
        auto event =
            store::MessageEvent::make(job->room, *editId, job->messageId, job->selfId, "edit",
                                      job->text, std::nullopt, false, store::now());
        if (!job->entities.empty()) event->setEntitiesJSON(entitiesJSON(job->entities));
        event->setMediaJSON(media);
        posts.storage().events().insertEventIfNew(event);
        if (store::MessagePtr post =
                posts.storage().messages().message(job->chatId, job->messageId)) {
          posts.storage().events().applyStoredEvents(*post, job->selfId);
          for (const store::AttachmentPtr& a : posts.storage().posts().postAttachments(*post)) {
            auto it = job->preparedPaths.find(a->fileId());
            if (it == job->preparedPaths.end()) continue;
            const QString moved =
                media::moveIntoMediaFolder(it->second, QString::fromStdString(a->mediaType()),
                                           QString::fromStdString(a->fileId()));
            a->setFilePath(moved.toStdString());
            a->setStateRaw("done");
          }
        }
        posts.storage().saveChanges();
        logActivity("✓ post edited: " + QString::number(job->media.size()) + " file(s)");
      });
}

void ChannelPosts::failEdit(const char* failure) {
  const QString text = localized(failure);
  logActivity("✗ " + text);
  deps_.showError(text);
}

}  // namespace kandro::chat
