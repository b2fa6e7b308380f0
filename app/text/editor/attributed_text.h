// A text with one character format per UTF-16 unit: what a paste is reduced
// to before it goes into the editor (own formatting keys only).
//
// Thread safety: a value.
#pragma once

#include <vector>

#include <QString>
#include <QTextCharFormat>

namespace kandro::text::editor {

struct AttributedText {
  QString text;
  std::vector<QTextCharFormat> formats;  // formats.size() == text.size()

  static AttributedText plain(const QString& text, const QTextCharFormat& format = {});

  // Replaces `length` units at `from` by `with`, which takes the format of the
  // first replaced unit (of the unit before when nothing is replaced).
  void replace(int from, int length, const QString& with);
  void insert(int at, const QString& with, const QTextCharFormat& format = {});
  void setProperty(int from, int length, int property, const QVariant& value);
};

}  // namespace kandro::text::editor
