#include "app/chat/rows/message_menu.h"

namespace kandro::chat {
namespace {

bool isMenuMedia(const std::string& type) {
  return type == "photo" || type == "video" || type == "gif" || type == "sticker";
}

bool savesAsGif(const MenuInput& in) {
  return in.mediaType == "gif" ||
         (in.mediaType == "video" && in.durationMs && *in.durationMs <= kGifVideoMaxMs);
}

}  // namespace

std::vector<MenuEntry> messageMenu(const MenuInput& in, const MenuHost& host) {
  std::vector<MenuEntry> out;
  if (in.kind == "system") return out;
  const bool media = in.kind == "media";
  if (in.hasWireId && host.react) out.push_back({MenuAction::palette, "palette", "", "plus"});
  if (in.kind == "text") out.push_back({MenuAction::copy, "copy", "Copy", "doc.on.doc"});
  if (in.hasWireId && host.quote) {
    out.push_back({MenuAction::quote, "quote", "Quote", "quote.opening"});
  }
  if (host.select) out.push_back({MenuAction::select, "select", "Select", "checkmark.circle"});
  const bool forwardable = in.kind == "text" || in.kind == "fileNotif" || in.kind == "fileReady" ||
                           (media && !in.expired && !in.uploadFailed);
  if (host.forward && forwardable) {
    out.push_back({MenuAction::forward, "forward", "Forward", "arrowshape.turn.up.right"});
  }
  if (in.notSent && host.resend) {
    out.push_back(
        {MenuAction::resend, "resend", "Resend", "arrow.clockwise", false, "message.resend"});
  }
  if (in.canEdit && host.edit) out.push_back({MenuAction::edit, "edit", "Edit", "pencil"});
  if (media && in.mediaFileFound && isMenuMedia(in.mediaType)) {
    out.push_back({MenuAction::copyMedia, "copyMedia", "Copy", "doc.on.doc"});
    if (savesAsGif(in)) {
      out.push_back(
          {MenuAction::saveToGIFs, "saveToGIFs", "Save to GIFs", "square.and.arrow.down"});
    }
    if (in.mediaType == "sticker") {
      out.push_back({MenuAction::saveToStickers, "saveToStickers", "Save to Stickers",
                     "square.and.arrow.down"});
    }
    out.push_back(
        {MenuAction::saveToPhotos, "saveToPhotos", "Save to Photos", "photo.on.rectangle"});
    out.push_back(
        {MenuAction::saveMediaAs, "saveMediaAs", "Save As\u2026", "square.and.arrow.down"});
  }
  if ((in.kind == "fileNotif" || in.kind == "fileReady") && in.fileFound) {
    out.push_back({MenuAction::saveFileAs, "saveFileAs", "Save As\u2026", "square.and.arrow.down"});
  }
  if (host.report) {
    out.push_back(
        {MenuAction::report, "report", "Report", "exclamationmark.bubble", true, "message.report"});
  }
  if (host.remove) out.push_back({MenuAction::remove, "delete", "Delete", "trash", true});
  return out;
}

}  // namespace kandro::chat
