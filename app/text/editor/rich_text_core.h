// The model behind the rich-text editor. The editor's document keeps every
// formatting kind as a character format property of its own ("kandro.bold" and
// so on: `QTextFormat::UserProperty` plus the kind's place in `allKinds`; the
// link property holds the address, every other kind `true`) next to the
// presentation (font, colours, strike-out, underline, quote indent) that
// restyling derives from those properties. The core converts between that
// document and a `RichTextValue`, restyles after every edit and carries the
// editing commands (bold and the other inline kinds, block kinds on whole
// lines, lists as plain text markers, Return in lists and headings, links)
// and paste.
//
// The core reaches the text only through its `surface`, held weakly: without
// one every command does nothing and every query answers false or nothing.
//
// Thread safety: main thread only; `onChange` and `afterRestyle` are called
// synchronously from the operation that caused them.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextDocument>

#include "app/text/editor/attributed_text.h"
#include "app/text/editor/rich_text_surface.h"
#include "app/text/rich_text_value.h"

namespace kandro::text::editor {

class RichTextCore : public text::RichTextCore {
 public:
  // ---- the document's own keys and their presentation ----

  // The property that holds `kind`; -1 for a kind outside the vocabulary.
  static int keyOf(std::string_view kind);
  static bool isOwnKey(int property);
  static bool isBlockKey(int property);
  // A copy of `format` with only the own keys.
  static QTextCharFormat ownAttributes(const QTextCharFormat& format);
  // The presentation of a run from its own keys (only their presence counts).
  static QTextCharFormat styleAttributes(const QTextCharFormat& run);
  // The own keys of `own` with their presentation: what typed text takes.
  static QTextCharFormat typingAttributes(const QTextCharFormat& own = {});

  // ---- value and document ----

  // Replaces the content of `document` by `value` (kinds outside the
  // vocabulary, empty entities and those that do not fit the text are
  // skipped; block kinds widen to whole lines) and empties its undo history.
  static void load(QTextDocument& document, const RichTextValue& value);
  // The document read back: entities kind by kind in `allKinds` order, each
  // by increasing offset, touching pieces of one kind (and address) joined.
  static RichTextValue read(const QTextDocument& document);
  // Rewrites the presentation of the runs whose presentation differs from
  // their own keys; true when at least one run changed.
  static bool restyle(QTextDocument& document);
  // Appends one run of `kind` (property value `value`) to `into`, joining it
  // to the last entity when that one has the same kind and address and ends
  // where the run starts.
  static void collect(const QVariant& value, TextRange range, std::string_view kind,
                      std::vector<TextEntity>& into);
  // The document's text with every paragraph break as a line feed.
  static QString plainText(const QTextDocument& document);

  RichTextValue currentValue() const;
  void restyleSurface();
  // Typed text after a selection change never joins a link.
  void dropTypingLink();

  // ---- commands ----

  struct ListMarker {
    QString marker;  // the line's own marker, as written
    QString next;    // the marker of the item after it
  };
  struct LinkSelection {
    TextRange range;
    std::optional<QString> address;  // the link at the selection's start
  };

  bool isActive(std::string_view kind) const;
  // An inline kind on or off over the selection, or for typing at a caret.
  void toggle(std::string_view kind);
  // A block kind on the selection's whole lines, replacing any other, or off
  // when it already covers them.
  void setBlock(std::string_view kind);
  // Bullet ("• ") or number ("1. ") markers on or off for the selection's lines.
  void toggleList(bool numbered);
  // Return at a caret: true when the core handled it (lists and headings).
  bool handleNewline(int location);
  std::optional<LinkSelection> linkSelection() const;
  // Sets the link of `range` to the trimmed address, removes it for an empty
  // address or a bare "https://", and leaves the text alone for an address
  // that is not an http or https address with a host.
  void setLink(const QString& address, TextRange range);
  void replace(TextRange range, const QString& text);
  void insert(const QString& text, int location, const QTextCharFormat& attributes);

  static std::optional<ListMarker> listMarker(const QString& line);
  // The lines of the surface's selection without their trailing line feeds.
  static TextRange blockRange(RichTextSurface& surface);

  // ---- paste ----

  // Replaces the selection by `text` (own keys only) with a caret after it.
  void insert(const AttributedText& text);
  // Formatted clipboard text reduced to the editor's vocabulary: plain text
  // with normalised line breaks and list markers, bold, italic and web links.
  // There is no RTF reader: only `html` is read. None when there is no HTML.
  // Reading never loads a resource (no file, no network); pictures are
  // dropped.
  static std::optional<AttributedText> pasteContent(const QByteArray* rtf, const QByteArray* html);
  // Markers for list paragraphs that carry none as text ("1. " for decimal
  // lists, counting per list; "• " for the others).
  static void insertListMarkers(QTextDocument& document);
  // Line breaks to line feeds, document bullets and numbers to the editor's
  // markers, trailing line feeds removed.
  static void normalizeLists(AttributedText& text);

  QPointer<RichTextSurface> surface;
  std::function<void(const RichTextValue&)> onChange = [](const RichTextValue&) {};
  std::function<void()> afterRestyle = [] {};

 private:
  // Restyles, then hands the new value to `onChange`.
  void commit();
};

}  // namespace kandro::text::editor
