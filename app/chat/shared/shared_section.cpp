#include "app/chat/shared/shared_section.h"

#include <algorithm>

namespace kandro::chat {

namespace {

struct SectionFacts {
  std::string_view raw;
  const char* title;
  const char* icon;
};

constexpr std::array<SectionFacts, 4> kFacts = {{
    {"media", "Photos and Videos", "photo.on.rectangle"},
    {"gifs", "GIFs", "photo.stack"},
    {"recordings", "Voice and Video Messages", "waveform"},
    {"files", "Files", "doc"},
}};

const SectionFacts& facts(SharedSection section) {
  return kFacts[static_cast<std::size_t>(section)];
}

}  // namespace

std::string_view rawValue(SharedSection section) { return facts(section).raw; }

std::optional<SharedSection> sharedSectionFromRaw(std::string_view raw) {
  for (SharedSection s : kSharedSections) {
    if (facts(s).raw == raw) return s;
  }
  return std::nullopt;
}

const char* titleKey(SharedSection section) { return facts(section).title; }

const char* iconName(SharedSection section) { return facts(section).icon; }

std::optional<SharedSection> sectionOf(const store::UIChatMessage& row) {
  using M = store::UIChatMessage;
  if (std::holds_alternative<M::FileNotif>(row.kind) ||
      std::holds_alternative<M::FileReady>(row.kind)) {
    return SharedSection::files;
  }
  const auto* media = std::get_if<M::Media>(&row.kind);
  if (!media) return std::nullopt;
  const std::string& type = media->info.type;
  if (type == "photo" || type == "video") return SharedSection::media;
  if (type == "gif") return SharedSection::gifs;
  if (type == "voice" || type == "video_note") return SharedSection::recordings;
  return std::nullopt;
}

bool includes(SharedSection section, const store::UIChatMessage& row) {
  return sectionOf(row) == section;
}

std::array<int, 4> sharedCounts(const std::vector<store::UIChatMessage>& rows) {
  std::array<int, 4> counts{};
  for (const auto& row : rows) {
    if (auto s = sectionOf(row)) ++counts[static_cast<std::size_t>(*s)];
  }
  return counts;
}

double sharedTileSide(double width) { return std::max(60.0, (width - 4.0) / 3.0); }

}  // namespace kandro::chat
