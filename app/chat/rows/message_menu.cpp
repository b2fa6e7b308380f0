#include "app/chat/rows/message_menu.h"

#include <algorithm>
#include <array>

namespace kandro::chat {
namespace {

bool isMenuMedia(const std::string& type) {
  return type == "photo" || type == "video" || type == "gif" || type == "sticker";
}

bool savesAsGif(const MenuInput& in) {
  return in.mediaType == "gif" ||
         (in.mediaType == "video" && in.durationMs && *in.durationMs <= kGifVideoMaxMs);
}

bool isFile(const MenuInput& in) { return in.kind == "fileNotif" || in.kind == "fileReady"; }

// The media entries: a picture, clip, GIF or sticker whose file is on disk.
bool mediaHere(const MenuInput& in) {
  return in.kind == "media" && in.mediaFileFound && isMenuMedia(in.mediaType);
}

bool anyRow(const MenuInput&) { return true; }
bool hasWireId(const MenuInput& in) { return in.hasWireId; }
bool isText(const MenuInput& in) { return in.kind == "text"; }
bool forwardable(const MenuInput& in) {
  return in.kind == "text" || isFile(in) || (in.kind == "media" && !in.expired && !in.uploadFailed);
}
bool notSent(const MenuInput& in) { return in.notSent; }
bool editable(const MenuInput& in) { return in.canEdit; }
bool gifHere(const MenuInput& in) { return mediaHere(in) && savesAsGif(in); }
bool stickerHere(const MenuInput& in) { return mediaHere(in) && in.mediaType == "sticker"; }
bool fileHere(const MenuInput& in) { return isFile(in) && in.fileFound; }

using A = MenuAction;
using P = Performer;
constexpr const char* kSave = "square.and.arrow.down";

constexpr std::array kActions{
    MessageActionInfo{A::palette, "react", "", "plus", false, "", &MenuHost::react, hasWireId,
                      P::host, "react"},
    MessageActionInfo{A::copy, "copy", "Copy", "doc.on.doc", false, "", nullptr, isText, P::model,
                      ""},
    MessageActionInfo{A::quote, "quote", "Quote", "quote.opening", false, "", &MenuHost::quote,
                      hasWireId, P::host, "quote"},
    MessageActionInfo{A::select, "select", "Select", "checkmark.circle", false, "",
                      &MenuHost::select, anyRow, P::host, "select"},
    MessageActionInfo{A::forward, "forward", "Forward", "arrowshape.turn.up.right", false, "",
                      &MenuHost::forward, forwardable, P::host, "forward"},
    MessageActionInfo{A::resend, "resend", "Resend", "arrow.clockwise", false, "message.resend",
                      &MenuHost::resend, notSent, P::host, "resend"},
    MessageActionInfo{A::edit, "edit", "Edit", "pencil", false, "", &MenuHost::edit, editable,
                      P::host, "edit"},
    MessageActionInfo{A::copyMedia, "copyMedia", "Copy", "doc.on.doc", false, "", nullptr,
                      mediaHere, P::model, ""},
    MessageActionInfo{A::saveToGIFs, "saveToGIFs", "Save to GIFs", kSave, false, "", nullptr,
                      gifHere, P::hostWithPath, "saveToGIFs"},
    MessageActionInfo{A::saveToStickers, "saveToStickers", "Save to Stickers", kSave, false, "",
                      nullptr, stickerHere, P::hostWithPath, "saveToStickers"},
    MessageActionInfo{A::saveToPhotos, "saveToPhotos", "Save to Photos", "photo.on.rectangle",
                      false, "", nullptr, mediaHere, P::model, ""},
    MessageActionInfo{A::saveMediaAs, "saveMediaAs", "Save As\u2026", kSave, false, "", nullptr,
                      mediaHere, P::hostWithPath, "saveAs"},
    MessageActionInfo{A::saveFileAs, "saveFileAs", "Save As\u2026", kSave, false, "", nullptr,
                      fileHere, P::hostWithPath, "saveAs"},
    MessageActionInfo{A::report, "report", "Report", "exclamationmark.bubble", true,
                      "message.report", &MenuHost::report, anyRow, P::host, "report"},
    MessageActionInfo{A::remove, "delete", "Delete", "trash", true, "", &MenuHost::remove, anyRow,
                      P::host, "delete"},
    MessageActionInfo{A::vote, "vote", "", "", false, "", &MenuHost::vote, nullptr, P::host,
                      "vote"},
};

// The table is indexed by the action.
constexpr bool inEnumOrder() {
  for (std::size_t i = 0; i < kActions.size(); ++i) {
    if (static_cast<std::size_t>(kActions[i].action) != i) return false;
  }
  return true;
}
static_assert(inEnumOrder());

}  // namespace

std::span<const MessageActionInfo> messageActions() { return kActions; }

const MessageActionInfo& actionInfo(MenuAction action) {
  return kActions[static_cast<std::size_t>(action)];
}

std::optional<MenuAction> actionNamed(std::string_view name) {
  for (const MessageActionInfo& a : kActions) {
    if (name == a.name) return a.action;
  }
  return std::nullopt;
}

std::vector<std::string> hostActionNames() {
  std::vector<std::string> out;
  for (const MessageActionInfo& a : kActions) {
    if (a.host) out.emplace_back(a.name);
  }
  return out;
}

MenuHost menuHostOf(const std::vector<std::string>& names) {
  MenuHost host;
  for (const MessageActionInfo& a : kActions) {
    if (a.host && std::find(names.begin(), names.end(), a.name) != names.end()) {
      host.*a.host = true;
    }
  }
  return host;
}

std::vector<MenuEntry> messageMenu(const MenuInput& in, const MenuHost& host) {
  std::vector<MenuEntry> out;
  if (in.kind == "system") return out;
  for (const MessageActionInfo& a : kActions) {
    if (!a.offeredFor || !a.offeredFor(in)) continue;
    if (a.host && !(host.*a.host)) continue;
    out.push_back({a.action, a.name, a.label, a.symbol, a.destructive, a.accessibilityId});
  }
  return out;
}

}  // namespace kandro::chat
