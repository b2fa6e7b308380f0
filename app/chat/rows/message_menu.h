// What a message's context menu offers: the entries, their order, labels and
// symbols, from the row's values and the actions its host handles. An entry
// whose condition fails is left out; a host that handles fewer actions gets
// fewer entries. There is no share entry (no share service here).
//
// Thread safety: pure functions over values, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kandro::chat {

// The row's values the menu reads.
struct MenuInput {
  std::string kind;  // "text", "fileNotif", "fileReady", "media", "system"
  bool hasWireId = false;
  bool canEdit = false;
  bool notSent = false;
  // Media rows.
  std::string mediaType;
  std::optional<std::int64_t> durationMs;
  bool expired = false;
  bool uploadFailed = false;
  // The media file, resolved and present on disk.
  bool mediaFileFound = false;
  // File rows: their file is present on disk.
  bool fileFound = false;
};

// The actions the host handles.
struct MenuHost {
  bool react = false;
  bool quote = false;
  bool select = false;
  bool forward = false;
  bool resend = false;
  bool edit = false;
  bool report = false;
  bool remove = false;
};

enum class MenuAction {
  palette,
  copy,
  quote,
  select,
  forward,
  resend,
  edit,
  copyMedia,
  saveToGIFs,
  saveToStickers,
  saveToPhotos,
  saveMediaAs,
  saveFileAs,
  report,
  remove,
};

struct MenuEntry {
  MenuAction action;
  const char* id;      // the action's name for the views ("copy", "saveToGIFs", ...)
  const char* label;   // a localisation key ("" for the palette)
  const char* symbol;  // the symbol's name
  bool destructive = false;
  const char* accessibilityId = "";
  friend bool operator==(const MenuEntry& a, const MenuEntry& b) { return a.action == b.action; }
};

// A video counts as a GIF up to this length.
inline constexpr std::int64_t kGifVideoMaxMs = 30000;

// The entries in menu order. A system row has none.
std::vector<MenuEntry> messageMenu(const MenuInput& in, const MenuHost& host);

}  // namespace kandro::chat
