// The actions on a message, declared once in one table (`messageActions()`):
// the name the views and the hosts know each by, its menu label and symbol,
// the host's action it needs and the rule that decides for which rows the
// context menu offers it. The menu's entries, their order, labels and symbols
// come from that table, from the row's values and the actions its host
// handles: an entry whose rule fails is left out; a host that handles fewer
// actions gets fewer entries. There is no share entry (no share service
// here).
//
// Thread safety: constants and pure functions over values, safe from any
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
  bool vote = false;
};

enum class MenuAction {
  palette,  // the quick reactions; the host's "react"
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
  vote,  // a poll's answer: on the poll, never in the menu
};

// Who carries an entry out.
enum class Performer {
  model,         // the menu's model itself (the clipboard, the Pictures folder)
  host,          // the host's action `call`
  hostWithPath,  // the host's action `call`, with the row's file path
};

// One action of the table.
struct MessageActionInfo {
  MenuAction action;
  const char* name;    // the views' and hosts' name ("react", "copy", "delete", ...)
  const char* label;   // a localisation key ("" where the menu shows none)
  const char* symbol;  // the symbol's name
  bool destructive;
  const char* accessibilityId;
  // The host's action the entry needs; null where the menu needs none.
  bool MenuHost::*host;
  // The rows whose menu offers it (the host's action aside); null: never in
  // the menu.
  bool (*offeredFor)(const MenuInput&);
  Performer performer;
  const char* call;  // the host's action that carries it out ("" for the model)
};

// Every action, in menu order.
std::span<const MessageActionInfo> messageActions();
const MessageActionInfo& actionInfo(MenuAction action);
// The action named `name`; none for an unknown name.
std::optional<MenuAction> actionNamed(std::string_view name);
// The names of the host's actions the menu asks for, in table order.
std::vector<std::string> hostActionNames();
// The host whose actions are `names` (unknown names are ignored).
MenuHost menuHostOf(const std::vector<std::string>& names);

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
