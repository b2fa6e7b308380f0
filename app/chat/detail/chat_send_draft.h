// How composed text, the draft files attached to it and a poll leave the open
// chat. The kind of chat and what is attached decide between one channel
// post, one text message to a channel, the composer's own send, and one
// media message per file.
//
// Neither function checks or reports anything: a blank text is dropped where
// it would make an empty message, and upload, send and publish failures are
// the view model's to show. Both return before anything reaches the service.
//
// Thread safety: main thread only, like the view model they drive.
#pragma once

#include <optional>
#include <vector>

#include "app/chat/chat_view_model.h"
#include "app/media/prep/draft_files.h"
#include "app/store/chat.h"
#include "app/store/row_types.h"
#include "app/text/rich_text_value.h"

namespace kandro::chat {

// Sends `value` (trimmed first) with `files`, in their order, and `poll` from
// `chat`:
// - with a poll: one post to the room, its text the value's or, when that is
//   blank, the poll's question without formatting; the files go with it only
//   in a channel, elsewhere their temporary copies are deleted;
// - in a channel without a poll: one post when files are attached, else one
//   text message to the channel unless the text is blank; the composer is
//   left alone;
// - in a direct chat or group without files: the trimmed text goes through
//   the composer and the view model's regular send, which drops it when
//   blank and empties the composer;
// - in a direct chat or group with files: one media message per file with
//   its own flags, the caption on the last one only; each file's temporary
//   original is deleted once its message is handed on.
// The caller resets its own draft state afterwards.
void sendDraft(ChatViewModel& vm, const store::Chat& chat, const text::RichTextValue& value,
               const std::vector<media::PostDraftFile>& files,
               const std::optional<store::PollPayload>& poll);

// The composer's send: the composer's text and formatting with `files`
// through `sendDraft`, then the composer emptied, whichever way they went.
void sendFromComposer(ChatViewModel& vm, const store::Chat& chat,
                      const std::vector<media::PostDraftFile>& files);

}  // namespace kandro::chat
