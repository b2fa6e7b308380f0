// Typed reads of the settings registry and the named setting readers.
//
// Every reader answers its default when no registry is installed, when the
// key is unset, or when the stored value does not read as the wanted type.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/config/duration.h"
#include "internal/config/registry.h"

namespace kandro::config {

// The value as text: "" when unset; a number reads as its decimal text.
std::string GetString(std::string_view key);
// The value as an integer: 0 when unset or not an integer; an integer written
// as decimal text (optionally signed) counts as that integer.
int64_t GetInt(std::string_view key);
// A duration text (any value, zero and negative included), else a positive
// integer number of seconds, else `def`.
std::chrono::nanoseconds GetDuration(std::string_view key, std::chrono::nanoseconds def);

// The QUIC keep-alive period: `transport.quic.keepalive_period` (1 s), at most
// half of `transport.quic.max_idle_timeout` (2 s) when that is above zero.
std::chrono::nanoseconds QUICKeepAlivePeriod();
// How far back a file-notification resync starts:
// `sdk.client.file_notif_resync_overlap`, defaulting to
// `sdk.client.resync_overlap` (15 s).
std::chrono::nanoseconds SDKFileNotifResyncOverlap();
// Outbox limits: `sdk.client.outbox_max_messages` (1000) and
// `sdk.client.outbox_max_bytes` (4 MiB); values not above zero read as the
// default.
int64_t SDKClientOutboxMaxMessages();
int64_t SDKClientOutboxMaxBytes();

}  // namespace kandro::config
