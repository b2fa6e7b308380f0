// The frame records' JSON: the records are JSON records (their fields listed
// once, internal/json/json_record.h), read by the one record reader and
// written by the service-form writer of json_record_impl.h, which puts keys
// in table order and leaves an `omitEmpty` key out when its value is empty,
// zero, false, an absent optional or an empty list or map; map keys come
// out sorted.
//
// Thread safety: descriptors are constants; encodeJson and decodeJson keep no
// state and may be called from any thread.
#pragma once

#include <string>
#include <string_view>

#include "internal/errors/error.h"
#include "internal/errors/result.h"
#include "internal/json/json_record.h"

namespace kandro::frame {

// The vocabulary of the record tables, for the records of this folder and
// their users.
using kandro::json::always;
using kandro::json::Bytes;
using kandro::json::embedded;
using kandro::json::omitEmpty;
using kandro::json::RawJson;
using kandro::json::required;

// Wraps every decoding failure of a record; compare with errors::is.
KANDRO_SENTINEL inline const Error ErrInvalidRecord =
    errors::sentinel("frame: invalid json record");
// Wraps an encoding failure: a RawJson field that is not valid JSON.
KANDRO_SENTINEL inline const Error ErrInvalidRawJson = errors::sentinel("frame: invalid raw json");

// The record as compact JSON. Fails only for a RawJson field holding invalid
// JSON (wrapping ErrInvalidRawJson).
template <typename T>
Result<std::string> encodeJson(const T& record);

// The record read from JSON text (a top-level null gives the zero record).
// Errors wrap ErrInvalidRecord: "frame: decode <record>: <field path>: <cause>".
template <typename T>
Result<T> decodeJson(std::string_view text);

}  // namespace kandro::frame
