#include "app/groups/group_text_limits.h"

#include <QTextBoundaryFinder>

namespace kandro::groups {

QString firstGraphemes(const QString& text, int count) {
  if (count <= 0) return {};
  // Quick answer: a text of at most `count` code units has at most `count`
  // characters.
  if (text.size() <= count) return text;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int seen = 0;
  while (finder.toNextBoundary() != -1) {
    if (++seen == count) return text.left(finder.position());
  }
  return text;
}

QString trimmedText(const QString& text) { return text.trimmed(); }

}  // namespace kandro::groups
