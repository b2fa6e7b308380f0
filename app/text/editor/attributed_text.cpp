#include "app/text/editor/attributed_text.h"

#include <algorithm>

namespace kandro::text::editor {

AttributedText AttributedText::plain(const QString& text, const QTextCharFormat& format) {
  return {text, std::vector<QTextCharFormat>(static_cast<std::size_t>(text.size()), format)};
}

void AttributedText::replace(int from, int length, const QString& with) {
  const int size = static_cast<int>(text.size());
  from = std::clamp(from, 0, size);
  length = std::clamp(length, 0, size - from);
  QTextCharFormat format;
  if (length > 0) {
    format = formats[static_cast<std::size_t>(from)];
  } else if (from > 0) {
    format = formats[static_cast<std::size_t>(from - 1)];
  }
  text.replace(from, length, with);
  const auto at = formats.begin() + from;
  formats.erase(at, at + length);
  formats.insert(formats.begin() + from, static_cast<std::size_t>(with.size()), format);
}

void AttributedText::insert(int at, const QString& with, const QTextCharFormat& format) {
  at = std::clamp(at, 0, static_cast<int>(text.size()));
  text.insert(at, with);
  formats.insert(formats.begin() + at, static_cast<std::size_t>(with.size()), format);
}

void AttributedText::setProperty(int from, int length, int property, const QVariant& value) {
  const int end = std::min(static_cast<int>(text.size()), from + length);
  for (int i = std::max(0, from); i < end; ++i) {
    formats[static_cast<std::size_t>(i)].setProperty(property, value);
  }
}

}  // namespace kandro::text::editor
