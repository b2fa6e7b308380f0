// A folder where the local server keeps one kind of thing across its
// starts, one "<name>.json" file per owner.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"

namespace kandro::testing {

// Makes `folder` (owner-only) when it is not there, then hands each JSON
// file in it, parsed within `limits` (null when it does not parse), to
// `take`, which answers "" or why the file is none of what the folder keeps.
// Answers "" or the first reason, with the file's path; a folder that cannot
// be made or read says so.
std::string readKeptFolder(const std::string& folder, const kandro::json::Limits& limits,
                           const std::function<std::string(const std::filesystem::path& file,
                                                           const nlohmann::json& doc)>& take);

}  // namespace kandro::testing
