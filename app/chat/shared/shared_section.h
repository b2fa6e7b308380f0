// `SharedSection`: the four kinds of items a chat has shared, in the order of
// the shared-media rows, and the rule that sorts a message row into one of
// them. Also the counts per kind and the side of a grid tile.
//
// Thread safety: plain functions of values; any thread.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "app/store/ui_chat_message.h"

namespace kandro::chat {

enum class SharedSection { media, gifs, recordings, files };

inline constexpr std::array<SharedSection, 4> kSharedSections = {
    SharedSection::media, SharedSection::gifs, SharedSection::recordings, SharedSection::files};

std::string_view rawValue(SharedSection section);
// Exactly the four raw values; any other text gives no section.
std::optional<SharedSection> sharedSectionFromRaw(std::string_view raw);
// The string-table key of the section's title (its English text).
const char* titleKey(SharedSection section);
// The symbol shown beside the title.
const char* iconName(SharedSection section);

// Files: file notices and ready files. Media rows by their exact type:
// "photo" and "video" are media, "gif" gifs, "voice" and "video_note"
// recordings; any other type (a sticker) and any text or notice line
// belongs nowhere.
bool includes(SharedSection section, const store::UIChatMessage& row);
std::optional<SharedSection> sectionOf(const store::UIChatMessage& row);

// The number of rows of each section, in `kSharedSections` order.
std::array<int, 4> sharedCounts(const std::vector<store::UIChatMessage>& rows);

// The side of one of three square grid tiles that fit `width` with 2 points
// between them, never below 60.
double sharedTileSide(double width);

}  // namespace kandro::chat
