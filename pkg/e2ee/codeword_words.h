// The 2048-word English list of BIP-39 in its standard order, compiled into
// the library from data/bip39-english.txt (no file is read at run time).
// Thread safety: immutable data.
#pragma once

#include <array>
#include <string_view>

namespace kandro::e2ee {

inline constexpr size_t kCodewordListSize = 2048;

const std::array<std::string_view, kCodewordListSize>& codewordWordList();

}  // namespace kandro::e2ee
