// A formatted text as the composers hold it and send it: the text plus its
// formatting entities (offsets and lengths in UTF-16 units of the text), and
// the one vocabulary of formatting kinds that the editor and the renderer
// share.
//
// Thread safety: values; the kind lists are constants.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include <QString>
#include <QVariantList>

#include "app/store/row_types.h"

namespace kandro::text {

using store::TextEntity;

struct RichTextCore {
  // The editor keeps each kind as an attribute "kandro.<type>".
  static constexpr std::string_view keyPrefix = "kandro.";
  static constexpr std::array<std::string_view, 6> inlineKinds = {"bold",    "italic", "strike",
                                                                  "spoiler", "code",   "link"};
  // Also the priority when several block kinds touch one line: the first wins.
  static constexpr std::array<std::string_view, 4> blockKinds = {"pre", "quote", "h1", "h2"};
  static constexpr std::array<std::string_view, 10> allKinds = {
      "bold", "italic", "strike", "spoiler", "code", "link", "pre", "quote", "h1", "h2"};

  static bool isBlockKind(std::string_view type);
  static bool isKnownKind(std::string_view type);
};

struct RichTextValue {
  QString text;
  std::vector<TextEntity> entities;

  static const RichTextValue& empty();

  // The text without white space and line breaks at either end, the entities
  // moved with it: cut to what is left, dropped when nothing is.
  RichTextValue trimmed() const;

  // Equal texts and equal entity lists in the same order.
  friend bool operator==(const RichTextValue&, const RichTextValue&) = default;
};

// Entities as QML sees them: a list of maps with "type", "offset", "length"
// and, when present, "url". Items without a type or with non-numeric offsets
// are left out.
QVariantList entitiesToVariant(const std::vector<TextEntity>& entities);
std::vector<TextEntity> entitiesFromVariant(const QVariantList& list);

}  // namespace kandro::text
