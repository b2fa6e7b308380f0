// The quick-reaction panel: the short list of emojis the message menu offers
// for one-click reacting. It lives in the user settings under "reactionPanel"
// (a list of texts, in display order) and starts as `defaultPanel`; every
// emoji the user reacts with enters it, replacing the least-used entry when
// the panel is full. "reactionUses" counts the reactions per emoji.
//
// Texts compare in their canonical (NFC) forms.
//
// Thread safety: main thread, like every reader and writer of the settings;
// a read followed by a write in `noteUse` is not atomic against other writers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QSettings;

namespace kandro::chat {

struct MessageReactions {
  MessageReactions() = delete;
  // A panel of this many entries is full: a new emoji replaces one.
  static constexpr std::size_t kFullPanel = 8;
  // The first palette row; the rest of the panel forms the second.
  static constexpr std::size_t kFirstRow = 5;

  // ❤️ 👍 😂 😮 😢 🙏 💩 🤝
  static const std::array<const char*, 8> defaultPanel;
  static std::vector<std::string> defaults();

  // The stored panel's entries that are single emojis, in stored order
  // (duplicates kept, possibly none); the default panel when nothing or
  // something other than a list of texts is stored.
  static std::vector<std::string> panel(QSettings& settings);
  // The panel in a row of at most five and, when there are more, a row with
  // the rest; an empty panel gives one empty row.
  static std::vector<std::vector<std::string>> panelRows(QSettings& settings);
  static std::vector<std::vector<std::string>> rowsOf(const std::vector<std::string>& panel);

  // `panel` with `emoji` in it: unchanged when it holds the emoji, appended
  // while the panel is not full, otherwise in place of the least-used entry
  // (the last of equally least-used ones; a missing count is 0).
  static std::vector<std::string> updatedPanel(const std::string& emoji,
                                               const std::vector<std::string>& panel,
                                               const std::map<std::string, std::int64_t>& uses);

  // Counts a reaction with `emoji` under "reactionUses" and lets it into the
  // panel; a text that is not a single emoji changes nothing.
  static void noteUse(QSettings& settings, const std::string& emoji);

  // The counts under "reactionUses"; none when absent or any count is not
  // an integer.
  static std::map<std::string, std::int64_t> uses(QSettings& settings);
  // Writes the panel whole as a list of texts.
  static void storePanel(QSettings& settings, const std::vector<std::string>& panel);
};

}  // namespace kandro::chat
