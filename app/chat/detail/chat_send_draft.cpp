#include "app/chat/detail/chat_send_draft.h"

#include "app/media/prep/media_folders.h"

namespace kandro::chat {
namespace {

void publish(ChatViewModel& vm, const store::Chat& chat, const text::RichTextValue& value,
             const std::vector<media::PostDraftFile>& files,
             const std::optional<store::PollPayload>& poll) {
  vm.posts().publish(QString::fromStdString(chat.peerKandroId()), value.text.toStdString(),
                     value.entities, files, poll);
}

void sendEachFile(ChatViewModel& vm, const store::Chat& chat, const text::RichTextValue& caption,
                  const std::vector<media::PostDraftFile>& files) {
  const QString to = QString::fromStdString(chat.peerKandroId());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const media::PostDraftFile& file = files[i];
    const bool last = i + 1 == files.size();
    vm.files().sendMedia(file.url, file.isVideo, to,
                         last ? std::optional<text::RichTextValue>(caption) : std::nullopt,
                         file.spoiler, file.sticker, file.asGIF);
    // The sent file itself is the view model's now; only the file it was
    // reworked from is done with.
    if (file.original) media::removeIfTemporary(*file.original);
  }
}

}  // namespace

void sendDraft(ChatViewModel& vm, const store::Chat& chat, const text::RichTextValue& value,
               const std::vector<media::PostDraftFile>& files,
               const std::optional<store::PollPayload>& poll) {
  const text::RichTextValue trimmed = value.trimmed();
  const bool channel = chat.kind() == store::ChatKind::channel;

  if (poll) {
    const text::RichTextValue text =
        trimmed.text.isEmpty() ? text::RichTextValue{QString::fromStdString(poll->question), {}}
                               : trimmed;
    if (channel) {
      publish(vm, chat, text, files, poll);
      return;
    }
    publish(vm, chat, text, {}, poll);
    // The files stay behind, and the caller lets go of its draft: their
    // copies would outlive everything that knows of them.
    for (const media::PostDraftFile& file : files) {
      media::removeIfTemporary(file.url);
      if (file.original) media::removeIfTemporary(*file.original);
    }
    return;
  }

  if (channel) {
    if (!files.empty()) {
      publish(vm, chat, trimmed, files, std::nullopt);
    } else if (!trimmed.text.isEmpty()) {
      const QString to = QString::fromStdString(chat.peerKandroId());
      const std::string body = trimmed.text.toStdString();
      vm.sending().sendText(to, body, body, std::nullopt, {}, trimmed.entities, std::nullopt);
    }
    return;
  }

  if (files.empty()) {
    vm.composer()->send(trimmed);
    return;
  }
  sendEachFile(vm, chat, trimmed, files);
}

void sendFromComposer(ChatViewModel& vm, const store::Chat& chat,
                      const std::vector<media::PostDraftFile>& files) {
  sendDraft(vm, chat, vm.composer()->composerValue(), files, std::nullopt);
  const text::RichTextValue& empty = text::RichTextValue::empty();
  vm.composer()->setInput(empty.text, empty.entities);
}

}  // namespace kandro::chat
