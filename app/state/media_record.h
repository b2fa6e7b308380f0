// The media record's two uses on a stored row: copying its description into
// the row's media fields, and its JSON text for the sealed media description.
//
// Thread safety: pure functions (the row is the caller's, on its thread).
#pragma once

#include <optional>
#include <string>

#include "app/store/chat_message.h"
#include "app/store/media_payload.h"

namespace kandro::state {

// Type, mime, size, dimensions, duration, thumbnail, expiry, store location,
// spoiler flag, the file name when given and the caption (with its entities)
// as the row's text.
void applyMedia(store::KandroChatMessage& row, const store::MediaPayload& media);

// The record as JSON ("file_id", "type", then the present optional members).
std::string mediaJSON(const store::MediaPayload& media);

}  // namespace kandro::state
