// The emoji the picker offers and a word search over them.
//
// The list comes from the resource ":/kandro/emoji/emoji.json"
// ({"groups": [{"emoji": [...]}, ...]}, the groups' arrays in order), the
// words from ":/kandro/emoji/words-<language>.json" (emoji to words), both
// generated at build time from the Unicode and CLDR data. Only emoji the
// system draws as one glyph of an emoji font are listed.
//
// Search: the query and the words are folded for case and diacritics and
// every character that is no letter or number becomes a space; each term of
// the query must begin a word of the emoji's words in some search language.
// No term lists everything. Results keep the catalogue order.
//
// Thread safety: `EmojiIndex` is immutable after construction and safe to
// share. `EmojiCatalog`'s process-wide list and word index are each built
// once (call_once) on first use, then only read; any thread may search. The
// glyph test lays text out with Qt's fonts and needs a GUI application.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace kandro::library {

class EmojiIndex {
 public:
  EmojiIndex() = default;
  EmojiIndex(QStringList all, QHash<QString, QString> words);

  // The groups' emoji in file order; nothing when `json` is not an object
  // whose "groups" are objects each with an "emoji" array of texts.
  static QStringList parseList(const QByteArray& json);
  // Appends one space and the normalised value of each entry to `words`;
  // false (and nothing added) when `json` is not an object of texts.
  static bool addWords(const QByteArray& json, QHash<QString, QString>& words);

  QStringList search(const QString& query) const;
  const QStringList& all() const { return all_; }

 private:
  QStringList all_;
  QHash<QString, QString> words_;
};

struct EmojiCatalog {
  EmojiCatalog() = delete;

  static QStringList search(const QString& query);
  static const QStringList& all();
  // Builds the list and the word index on a thread of their own, once, so
  // that the picker opened later finds them made; `loaded` is true from then
  // on. The thread ends with the work, and the fonts it read go with it; the
  // app's quit or the destruction of its application object stops the work
  // and waits for the thread.
  static void loadAhead();
  static bool loaded();

  // Case and diacritic folding without a locale; characters that are neither
  // letters nor numbers become one space each.
  static QString normalize(const QString& text);
  // The terms of a query: its normalised pieces, each with one space before.
  static QStringList terms(const QString& query);

  // Language codes whose word files are read, in order: the interface
  // language, the system's preferred languages, then "en"; regions and
  // scripts dropped, repeats removed.
  static QStringList searchLanguages();
  static QStringList searchLanguagesFrom(const QString& interfaceLanguage,
                                         const QStringList& preferred);

  // The installed font families whose names hold "Emoji": the catalogue's
  // emoji are drawn in the first.
  static const QStringList& fontFamilies();
  // Whether `text` lays out as one glyph run of a font whose name holds
  // "Emoji", with exactly one glyph that advances.
  static bool isSingleGlyphEmoji(const QString& text);
};

}  // namespace kandro::library
