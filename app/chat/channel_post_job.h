// The state of one post publication or edit while its files are prepared
// and uploaded one after another. Private to the sources of `ChannelPosts`.
//
// Thread safety: created, read and changed on the main thread only; the
// background steps get copies of what they need.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/chat/channel_posts.h"
#include "app/media/prep/draft_files.h"
#include "app/media/prep/media_preparation.h"

namespace kandro::chat {

struct ChannelPosts::Job {
  std::shared_ptr<ChatClient> client;
  std::string room;
  std::string text;
  std::vector<TextEntity> entities;
  std::vector<media::PostDraftFile> files;
  std::optional<store::PollPayload> poll;
  store::Uuid chatId;

  // Publishing: the pending row, its attachment rows in file order, and the
  // upload results (the SDK's JSON texts) so far.
  store::MessagePtr row;
  std::vector<store::AttachmentPtr> attachments;
  std::vector<std::string> uploads;

  // Editing: the post's wire id, its current attachments by file id (as
  // records without expiry, store, caption, entities, spoiler, key or name),
  // the new media list so far and where each new file was prepared.
  std::string messageId;
  std::string selfId;
  std::map<std::string, store::MediaPayload> kept;
  std::vector<store::MediaPayload> media;
  std::map<std::string, QString> preparedPaths;
};

template <typename R>
void ChannelPosts::inBackground(QThreadPool& pool, std::function<R()> work,
                                std::function<void(ChannelPosts&, R)> then) {
  QPointer<ChannelPosts> weak(this);
  pool.start([weak, work = std::move(work), then = std::move(then)] {
    R result = work();
    onMainThread(weak, [then, result](ChannelPosts& posts) { then(posts, result); });
  });
}

// Prepares one draft file for a post under `fileId` (a video as a video,
// anything else as a photo), then deletes the draft's temporary copies,
// whether or not the preparation worked. Any thread.
std::optional<media::PreparedMedia> preparePostFile(const media::PostDraftFile& file,
                                                    const std::string& fileId);

// A post takes at most this many files; the rest of a list is ignored.
inline constexpr std::size_t kPostFileLimit = 10;

}  // namespace kandro::chat
