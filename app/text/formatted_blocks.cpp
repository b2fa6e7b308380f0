#include "app/text/formatted_text.h"

#include <algorithm>
#include <cstdint>

#include "app/text/rich_text_value.h"

namespace kandro::text {
namespace {

struct Line {
  std::int64_t start = 0;
  std::int64_t end = 0;  // the line feed's offset, or the text's length
  std::optional<std::string> kind;
};

std::optional<std::int64_t> entityEnd(const store::TextEntity& e) {
  std::int64_t end = 0;
  if (__builtin_add_overflow(e.offset, e.length, &end)) return std::nullopt;
  return end;
}

// The first block kind, in priority order, among the entities touching the
// line. The line feed's own offset counts as part of the line.
std::optional<std::string> lineKind(const Line& line,
                                    const std::vector<store::TextEntity>& entities) {
  for (const auto kind : RichTextCore::blockKinds) {
    for (const auto& e : entities) {
      if (e.type != kind) continue;
      const auto end = entityEnd(e);
      if (end && e.offset <= line.end && *end > line.start) return std::string(kind);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<FormattedText::Block>> FormattedText::blocks(
    const QString& text, const std::vector<TextEntity>* entities) {
  if (!entities || std::none_of(entities->begin(), entities->end(), [](const store::TextEntity& e) {
        return RichTextCore::isBlockKind(e.type);
      })) {
    return std::nullopt;
  }

  std::vector<Line> lines;
  std::int64_t start = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text.at(i) == u'\n') {
      lines.push_back({start, i, std::nullopt});
      start = i + 1;
    }
  }
  for (Line& line : lines) line.kind = lineKind(line, *entities);

  std::vector<Block> out;
  for (std::size_t first = 0; first < lines.size();) {
    std::size_t last = first;
    while (last + 1 < lines.size() && lines[last + 1].kind == lines[first].kind) ++last;
    const std::int64_t from = lines[first].start;
    const std::int64_t to = lines[last].end;
    Block block;
    block.kind = lines[first].kind;
    block.text = text.mid(static_cast<qsizetype>(from), static_cast<qsizetype>(to - from));
    for (const auto& e : *entities) {
      if (RichTextCore::isBlockKind(e.type)) continue;
      const auto end = entityEnd(e);
      if (!end) continue;
      const std::int64_t clippedStart = std::max(e.offset, from);
      const std::int64_t clippedEnd = std::min(*end, to);
      if (clippedStart >= clippedEnd) continue;
      block.entities.push_back({e.type, clippedStart - from, clippedEnd - clippedStart, e.url});
    }
    out.push_back(std::move(block));
    first = last + 1;
  }
  return out;
}

}  // namespace kandro::text
