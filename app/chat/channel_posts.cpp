// ChannelPosts: publishing channel posts. The row and its attachment rows
// are stored at once as a pending post; then each file in turn is prepared
// off the main thread and uploaded on the transfer pool, and only when all
// are up does one SDK call publish the post with the upload results joined
// in order. A failure at any step removes the row, every attachment row and
// the prepared files, and says why.
#include <QCoreApplication>
#include <QFile>

#include "app/chat/activity_log.h"
#include "app/chat/channel_post_job.h"
#include "app/media/prep/media_folders.h"
#include "app/media/prep/video_preparation.h"
#include "app/store/post_records.h"
#include "app/texts/localized.h"

namespace kandro::chat {
namespace {

using store::KandroChatMessage;

constexpr const char* kNotRead = "A file of the post could not be read";
constexpr const char* kNotUploaded = "A file of the post was not uploaded";
constexpr const char* kNotPublished = "The post was not published";

std::vector<media::PostDraftFile> firstFiles(std::vector<media::PostDraftFile> files) {
  if (files.size() > kPostFileLimit) files.resize(kPostFileLimit);
  return files;
}

}  // namespace

ChannelPosts::ChannelPosts(Deps deps) : deps_(std::move(deps)) {}

ChannelPosts::~ChannelPosts() = default;

void ChannelPosts::onMainThread(const QPointer<ChannelPosts>& weak,
                                std::function<void(ChannelPosts&)> fn) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [weak, fn = std::move(fn)] {
        if (weak) fn(*weak);
      },
      Qt::QueuedConnection);
}

std::optional<media::PreparedMedia> preparePostFile(const media::PostDraftFile& file,
                                                    const std::string& fileId) {
  const QString id = QString::fromStdString(fileId);
  media::PrepareResult r =
      file.isVideo ? media::prepareVideo(file.url, id, false) : media::preparePhoto(file.url, id);
  media::removeIfTemporary(file.url);
  if (file.original) media::removeIfTemporary(*file.original);
  if (auto* prepared = std::get_if<media::PreparedMedia>(&r)) return *prepared;
  return std::nullopt;
}

std::optional<store::PollPayload> ChannelPosts::decodePoll(const std::optional<std::string>& text) {
  return store::storedPoll(text);
}

void ChannelPosts::publish(const QString& roomId, const std::string& text,
                           const std::vector<TextEntity>& entities,
                           const std::vector<media::PostDraftFile>& files,
                           const std::optional<store::PollPayload>& poll) {
  auto job = std::make_shared<Job>();
  job->files = firstFiles(files);
  if (job->files.empty() && !poll) return;
  std::shared_ptr<ChatClient> client = deps_.client();
  if (!client) return;
  store::ChatPtr chat = storage().chats().chat(roomId.toStdString());
  if (!chat) return;
  job->client = std::move(client);
  job->room = roomId.toStdString();
  job->text = text;
  job->entities = entities;
  job->poll = poll;
  job->chatId = chat->id();

  const bool group = chat->kind() == store::ChatKind::group;
  const QString self = deps_.selfId();
  const std::string account = self.isEmpty() ? "me" : self.toStdString();
  const std::string sender = group ? account : job->room;
  const store::Date now = store::now();
  job->row = KandroChatMessage::make(store::Uuid::random(), chat->id(),
                                     KandroChatMessage::MessageKind::post, sender, group,
                                     KandroChatMessage::FileState::idle, now);
  job->row->setBody(text);
  if (poll) job->row->setPollJSON(store::pollText(*poll));
  if (!entities.empty()) job->row->setEntitiesJSON(entitiesJSON(entities));
  job->row->setPendingSince(now);
  (void)storage().messages().insertMessage(job->row, *chat, true);

  for (std::size_t i = 0; i < job->files.size(); ++i) {
    auto a = store::PostAttachment::make(
        job->row->id(), job->room, store::Uuid::random().toString(), static_cast<std::int64_t>(i),
        job->files[i].isVideo ? "video" : "photo");
    a->setStateRaw("uploaded");
    storage().context().insert(a);
    job->attachments.push_back(a);
    deps_.beginTransfer(a->fileId());
  }
  storage().saveChanges();
  publishStep(std::move(job), 0);
}

void ChannelPosts::publishStep(std::shared_ptr<Job> job, std::size_t index) {
  if (index == job->files.size()) {
    sendPublished(std::move(job));
    return;
  }
  const media::PostDraftFile file = job->files[index];
  const std::string fileId = job->attachments[index]->fileId();
  inBackground<std::optional<media::PreparedMedia>>(
      *deps_.pool, [file, fileId] { return preparePostFile(file, fileId); },
      [job, index](ChannelPosts& posts, std::optional<media::PreparedMedia> prepared) {
        if (!prepared) {
          posts.discardFailed(*job, kNotRead);
          return;
        }
        const store::AttachmentPtr& a = job->attachments[index];
        const store::MediaPayload& p = prepared->payload;
        a->setMime(p.mime);
        a->setSize(p.size);
        a->setWidth(p.w);
        a->setHeight(p.h);
        a->setDurationMs(p.durationMs);
        if (p.thumb) {
          if (auto thumb = store::decodeBase64Strict(*p.thumb)) a->setThumb(std::move(thumb));
        }
        a->setFilePath(prepared->fileURL.toStdString());
        posts.storage().saveChanges();

        QPointer<ChannelPosts> weak(&posts);
        const std::string mediaJSON = p.jsonString().value_or("{}");
        const std::string path = prepared->fileURL.toStdString();
        posts.deps_.transferPool->start([job, index, weak, mediaJSON, path] {
          std::optional<std::string> result =
              job->client ? job->client->groups().uploadPostFile(job->room, path, mediaJSON)
                          : std::nullopt;
          onMainThread(weak, [job, index, result](ChannelPosts& posts) {
            if (!result) {
              posts.discardFailed(*job, kNotUploaded);
              return;
            }
            const store::AttachmentPtr& a = job->attachments[index];
            job->uploads.push_back(*result);
            posts.deps_.endTransfer(a->fileId());
            if (auto uploaded = store::decodeMediaPayloadText(*result);
                uploaded.ok() && !uploaded->fileId.empty()) {
              a->setFileId(uploaded->fileId);
            }
            a->setStateRaw("done");
            posts.storage().saveChanges();
            posts.publishStep(job, index + 1);
          });
        });
      });
}

void ChannelPosts::sendPublished(std::shared_ptr<Job> job) {
  std::string media = "[";
  for (std::size_t i = 0; i < job->uploads.size(); ++i) {
    if (i > 0) media += ",";
    media += job->uploads[i];
  }
  media += "]";
  std::optional<std::string> poll;
  if (job->poll) poll = store::pollText(*job->poll);
  inBackground<std::optional<std::string>>(
      *deps_.pool,
      [job, media, poll]() -> std::optional<std::string> {
        if (!job->client) return std::nullopt;
        app::ClientGroups& groups = job->client->groups();
        const std::string entities = entitiesJSON(job->entities);
        if (poll) return groups.sendPollPost(job->room, job->text, entities, media, *poll);
        return groups.sendPost(job->room, job->text, entities, media);
      },
      [job](ChannelPosts& posts, std::optional<std::string> id) {
        if (!id) {
          posts.discardFailed(*job, kNotPublished);
          return;
        }
        job->row->setMessageId(*id);
        posts.storage().saveChanges();
        logActivity("✓ post published: " + QString::number(job->attachments.size()) + " file(s)");
      });
}

void ChannelPosts::discardFailed(const Job& job, const char* failure) {
  const QString text = localized(failure);
  logActivity("✗ " + text);
  deps_.showError(text);
  for (const store::AttachmentPtr& a : job.attachments) {
    deps_.endTransfer(a->fileId());
    // Prepared copies are the post's own; nothing else refers to them.
    if (a->filePath() && media::isInsideMediaFolder(QString::fromStdString(*a->filePath()))) {
      QFile::remove(QString::fromStdString(*a->filePath()));
    }
  }
  // Draft copies not prepared yet are the post's too.
  for (const media::PostDraftFile& f : job.files) {
    media::removeIfTemporary(f.url);
    if (f.original) media::removeIfTemporary(*f.original);
  }
  storage().posts().deletePostAttachments(*job.row);
  storage().context().remove(job.row);
  storage().saveChanges();
}

bool ChannelPosts::attachmentsChanged(const store::KandroChatMessage& message,
                                      const std::vector<media::PostDraftFile>& files) {
  std::vector<std::string> stored;
  for (const store::AttachmentPtr& a : storage().posts().postAttachments(message)) {
    stored.push_back(a->fileId());
  }
  if (files.empty()) return !stored.empty();
  std::vector<std::string> kept;
  for (const media::PostDraftFile& f : files) {
    if (!f.kept || f.original) return true;
    kept.push_back(f.kept->toStdString());
  }
  return kept != stored;
}

}  // namespace kandro::chat
