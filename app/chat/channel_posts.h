// `ChannelPosts`: the chat view model's channel posts. It publishes posts
// with their files and polls, edits a published post's attachments, brings
// the attachments' files to disk, and carries votes and reactions on posts
// to the service.
//
// Threads: it lives on the main thread with the view model that owns it and
// is used there only. File preparation and SDK calls run on the pools it is
// given, with the client captured when they start; their results come back
// to the main thread through a guarded queued call that is dropped once
// the posts object is gone. The owner joins the pools before it lets go of
// the posts object.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include "app/chat/channel_reactions_port.h"
#include "app/chat/chat_client.h"
#include "app/chat/message_payloads.h"
#include "app/store/post_votes.h"
#include "app/store/storage_service.h"

namespace kandro::media {
struct PostDraftFile;
}  // namespace kandro::media

namespace kandro::chat {

class ChannelPosts : public QObject {
 public:
  // What the posts are built on; the view model gives its own.
  struct Deps {
    store::StorageService* storage = nullptr;
    // File preparation and the quick SDK calls; the uploads.
    QThreadPool* pool = nullptr;
    QThreadPool* transferPool = nullptr;
    // The session's client now (null: none).
    std::function<std::shared_ptr<ChatClient>()> client;
    std::function<QString()> selfId;
    // Shows why a publication or an edit failed.
    std::function<void(const QString& text)> showError;
    // The media transfers an attachment's upload or download is one of.
    std::function<void(const std::string& fileId)> beginTransfer;
    std::function<void(const std::string& fileId)> endTransfer;
    std::function<bool(const std::string& fileId)> inTransfer;
    // Whether a file of the media type is fetched without a click.
    std::function<bool(const std::string& mediaType)> autoDownloads;
  };

  explicit ChannelPosts(Deps deps);
  ~ChannelPosts() override;

  // Publishes files (the first ten) and or a poll to `roomId`: a pending row
  // with its attachment rows at once, then each file prepared and uploaded
  // in turn, then the post. Any failure removes the row, its attachment rows
  // and the prepared files, and shows why.
  void publish(const QString& roomId, const std::string& text,
               const std::vector<TextEntity>& entities,
               const std::vector<media::PostDraftFile>& files,
               const std::optional<store::PollPayload>& poll);
  // Whether an edit's draft list differs from the post's attachments.
  bool attachmentsChanged(const store::KandroChatMessage& message,
                          const std::vector<media::PostDraftFile>& files);
  // Changes a published post's text and attachments: new files are
  // uploaded, kept ones sent again by their stored record; the store changes
  // only once the service accepted the edit.
  void edit(const store::MessagePtr& message, const RichTextValue& value,
            const std::vector<media::PostDraftFile>& files, const QString& roomId);

  // Attachment downloads, by file id.
  void downloadMedia(const std::string& fileId);
  void autoDownloadMedia(const store::KandroChatMessage& message);
  // The file-received hook: true when the file was an attachment's.
  bool finishMediaDownload(const std::string& fileId, const std::string& path);
  void resetMediaDownload(const std::string& fileId);

  // Votes and reactions on posts; `reactions` must outlive the requests.
  void performPollAction(const store::PollAction& action, const std::string& messageId,
                         const QString& room, ChannelReactionsPort& reactions);
  void toggleReaction(const std::string& emoji, const std::string& messageId, const QString& room,
                      ChannelReactionsPort& reactions);
  static std::optional<store::PollPayload> decodePoll(const std::optional<std::string>& text);
  // How many reactions one user may put on a post.
  static constexpr std::size_t kReactionLimit = 3;

 private:
  struct Job;

  // Runs `work` on `pool`; `then` receives its result on the main thread
  // unless the posts object is gone by then.
  template <typename R>
  void inBackground(QThreadPool& pool, std::function<R()> work,
                    std::function<void(ChannelPosts&, R)> then);
  static void onMainThread(const QPointer<ChannelPosts>& weak,
                           std::function<void(ChannelPosts&)> fn);
  store::StorageService& storage() { return *deps_.storage; }

  void publishStep(std::shared_ptr<Job> job, std::size_t index);
  void sendPublished(std::shared_ptr<Job> job);
  void discardFailed(const Job& job, const char* failure);
  void editStep(std::shared_ptr<Job> job, std::size_t index);
  void sendEdit(std::shared_ptr<Job> job);
  void failEdit(const char* failure);

  Deps deps_;
};

}  // namespace kandro::chat
