// Turning a message text and its formatting entities into what the screens
// draw: styled runs (emphasis, strong emphasis, strikethrough, code, links),
// spoiler pieces that the view hides, the split into blocks, the web-link
// check and the masking of spoilers in one-line previews.
//
// Offsets and lengths of entities count UTF-16 units of the text. An entity
// that does not fit the text (negative offset, empty, past the end, or a
// start or end inside a user-perceived character) changes nothing; no
// operation fails.
//
// Thread safety: pure functions (the link detection below them keeps a
// locked cache); the app calls them on the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QPointF>
#include <QString>

class QBrush;
class QPainter;
class QRectF;

#include "app/store/row_types.h"

namespace kandro::text {

using store::TextEntity;

// Bits of a run's inline presentation intent.
enum InlineIntent : int {
  intentEmphasized = 1,          // "italic"
  intentStronglyEmphasized = 2,  // "bold"
  intentStrikethrough = 32,      // "strike"
};

struct TextStyle {
  int intents = 0;
  bool code = false;       // monospaced body font on the neutral fill
  bool underline = false;  // an address found in the plain text
  QString link;            // empty: no link
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// A run of equally styled UTF-16 units.
struct StyledRun {
  qsizetype start = 0;
  qsizetype length = 0;
  TextStyle style;
  friend bool operator==(const StyledRun&, const StyledRun&) = default;
};

// The whole text covered by runs in text order; neighbouring runs differ.
struct StyledText {
  QString text;
  std::vector<StyledRun> runs;

  TextStyle styleAt(qsizetype unit) const;
};

// A piece of the display text: units [start, end) of the styled text, hidden
// by the view while `spoiler` is set.
struct DisplayPiece {
  qsizetype start = 0;
  qsizetype end = 0;
  bool spoiler = false;
  friend bool operator==(const DisplayPiece&, const DisplayPiece&) = default;
};

struct DisplayText {
  StyledText styled;
  std::vector<DisplayPiece> pieces;
};

// One dot of the field that covers hidden content: where it is, how big, and
// the factor (0.35 to 1) its opacity is multiplied by.
struct SpoilerDot {
  QPointF centre;
  double diameter = 0;
  double twinkle = 0;
};

struct FormattedText {
  FormattedText() = delete;

  // A run of consecutive lines of one block kind ("pre", "quote", "h1",
  // "h2"; absent for lines no block entity touches), with the inline entities
  // that overlap it, clipped and re-based to the block's start.
  struct Block {
    std::optional<std::string> kind;
    QString text;
    std::vector<TextEntity> entities;
    friend bool operator==(const Block&, const Block&) = default;
  };

  // The text cut into blocks: every line (lines end only at U+000A) takes the
  // kind of the block entities touching it, the first of pre, quote, h1, h2
  // when several do, and consecutive lines of one kind form one block. Joined
  // with one line feed between neighbours, the blocks' texts give back the
  // text. No value when no entity is of a block kind.
  static std::optional<std::vector<Block>> blocks(const QString& text,
                                                  const std::vector<TextEntity>* entities);

  // The text with addresses found in it as underlined links, then the inline
  // entities applied in list order. A "link" entity with a web target becomes
  // an internal link (see `internalLink`) that the view confirms first.
  static StyledText attributedString(const QString& text, const std::vector<TextEntity>* entities);
  // The styled text cut into pieces, spoiler ranges as pieces of their own in
  // text order (overlaps shown once; touching ranges stay two pieces).
  static DisplayText text(const QString& text, const std::vector<TextEntity>* entities);

  static bool hasSpoiler(const std::vector<TextEntity>* entities);

  // An http or https address with a host, once the invisible scalars are
  // removed.
  static bool isWebLink(const std::optional<QString>& address);
  // The 20 scalars: U+200B–U+200F, U+202A–U+202E and U+2060–U+2069.
  static bool isInvisibleScalar(char32_t c);
  static QString removingInvisibles(const QString& s);

  // The preview line of a text: every UTF-16 unit inside a spoiler range
  // becomes U+2592, except spaces, tabs, line breaks and no-break spaces.
  // The stored entities are read whenever there are any, so escaped JSON
  // cannot leak hidden words; unreadable JSON leaves the text as it is.
  static QString maskingSpoilers(const QString& text, const std::optional<std::string>& json);
  static QString maskingSpoilers(const QString& text, const std::vector<TextEntity>& entities);

  // "kandro-link://open?u=<target>&t=<visible text>", both values
  // percent-encoded so that any character comes back unchanged.
  static QString internalLink(const QString& target, const QString& shown);
  static constexpr const char* internalLinkScheme = "kandro-link";

  // The dots of one frame of the spoiler field over `rect` at `time` (seconds
  // since 2001-01-01 00:00 UTC): a pure function of the size, the origin and
  // the time, so a frame can be drawn again exactly. None for a rectangle one
  // point or less wide or tall; 8 to 300 dots otherwise.
  static std::vector<SpoilerDot> spoilerDust(const QRectF& rect, double time);
  // Fills the dots with `shading`, each at the painter's opacity times its
  // twinkle; the painter's state is left as it was.
  static void drawSpoilerDust(QPainter& painter, const QRectF& rect, const QBrush& shading,
                              double time);
  // The time the field uses for a moment: seconds since 2001-01-01 00:00 UTC.
  static double spoilerTime(std::int64_t unixMilliseconds);
};

// The entity's UTF-16 range [start, end) when it fits the text on
// user-perceived character boundaries.
struct EntityRange {
  qsizetype start = 0;
  qsizetype end = 0;
};
class EntityRanges {
 public:
  explicit EntityRanges(const QString& text);
  std::optional<EntityRange> resolve(const TextEntity& e) const;

 private:
  const QString& text_;
  std::vector<bool> boundary_;  // size text.size() + 1
};

}  // namespace kandro::text
