// Shared pieces of the editor's tests: entity shorthands and a core attached
// to a document surface loaded with a value.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/text/editor/rich_text_core.h"

namespace kandro::text::editor {

inline TextEntity entity(const char* type, std::int64_t offset, std::int64_t length,
                         std::optional<std::string> url = std::nullopt) {
  return {type, offset, length, std::move(url)};
}

struct EditorFixture {
  std::unique_ptr<DocumentSurface> surface = std::make_unique<DocumentSurface>();
  RichTextCore core;
  int changes = 0;
  RichTextValue last;

  explicit EditorFixture(const RichTextValue& value = {}, TextRange selection = {}) {
    RichTextCore::load(*surface->textStorage(), value);
    surface->setSelectedRange(selection);
    surface->setTypingAttributes(RichTextCore::typingAttributes());
    core.surface = surface.get();
    core.onChange = [this](const RichTextValue& v) {
      ++changes;
      last = v;
    };
  }

  RichTextValue value() const { return core.currentValue(); }
  void select(int location, int length = 0) { surface->setSelectedRange({location, length}); }
};

}  // namespace kandro::text::editor
