// Editing a sent message from the open chat: which message an edit starts
// from (a row's Edit action, or the Up arrow in the empty composer), the
// record the edit sheet is shown for, and where the saved edit goes: a post
// whose attachments changed is published again with them, every other edit
// changes text and formatting only.
//
// Thread safety: main thread only (the store's main context and the view
// model).
#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QVariantMap>

#include "app/media/prep/draft_files.h"
#include "app/store/chat.h"
#include "app/store/post_attachment.h"
#include "app/store/storage_service.h"
#include "app/store/uuid.h"
#include "app/text/rich_text_value.h"

namespace kandro::chat {

class ChatViewModel;

// The message the edit sheet is open for.
struct EditingMessage {
  store::Uuid id;
  // The stored text ("" when it has none) and its formatting.
  text::RichTextValue value;
  // The text is the caption of a media message.
  bool captionOf = false;
  // A channel post's attachments as kept draft files (possibly none);
  // absent for every other message.
  std::optional<std::vector<media::PostDraftFile>> files;
  friend bool operator==(const EditingMessage&, const EditingMessage&) = default;
};

// The Up arrow looks at no more rows than this, newest first.
inline constexpr std::size_t kEditLastLookedAt = 30;

// A published post attachment as a draft file that stands for it: its local
// file (or where it would be in the media folder), a fresh id, `kept` set to
// its file id.
media::PostDraftFile keptDraftFile(const store::PostAttachment& attachment);

// The edit of the stored message `id` in `chat`, when it exists and may
// still be edited (`managesChannel`: the user manages the channel).
std::optional<EditingMessage> editingMessageFor(store::StorageService& storage,
                                                const store::Chat& chat, const store::Uuid& id,
                                                bool managesChannel);

// Sends the edit of message `id`: with `files` that differ from the post's
// stored attachments as a post edit, otherwise as a text edit. A message
// that is gone is left alone.
void saveEdit(ChatViewModel& vm, store::StorageService& storage, const store::Chat& chat,
              const store::Uuid& id, const text::RichTextValue& value,
              const std::optional<std::vector<media::PostDraftFile>>& files, bool managesChannel);

// Draft files as QML sees them: maps with "id", "url", "isVideo", "kept"
// and "original" (the last two only when set) and "thumb" (bytes, only when
// set); a map without an "id" or "url" is left out on the way back.
QVariantMap draftFileToVariant(const media::PostDraftFile& file);
std::optional<media::PostDraftFile> draftFileFromVariant(const QVariantMap& map);
QVariantList draftFilesToVariant(const std::vector<media::PostDraftFile>& files);
std::vector<media::PostDraftFile> draftFilesFromVariant(const QVariantList& list);

// The sheet's input: "id", "text", "entities", "captionOf", "hasFiles" and
// "files"; empty for none.
QVariantMap editingMessageToVariant(const std::optional<EditingMessage>& message);

}  // namespace kandro::chat
