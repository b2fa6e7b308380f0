// Qt's JSON reader behind the limits of the one reader of outside JSON
// (internal/json): for code that works with Qt's JSON types. The text is
// refused before Qt parses it when it is larger than the limit's size or nests
// deeper than its depth, like text that is not JSON.
//
// Thread safety: pure functions; safe from any thread.
#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonDocument>

#include "internal/json/json_reader.h"

namespace kandro::app {

// The document in `bytes` (UTF-8); nothing when it is over the limits or is
// not a JSON object or array.
std::optional<QJsonDocument> readQtJson(QByteArrayView bytes, const kandro::json::Limits& limits);

}  // namespace kandro::app
