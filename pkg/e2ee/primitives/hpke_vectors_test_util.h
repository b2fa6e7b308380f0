// Test helper: the entries of hpke-pq-test-vectors.json.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pkg/e2ee/primitives/test_util.h"

namespace kandro::e2ee::testing {

inline const nlohmann::json& hpkeVectors() {
  static const nlohmann::json all = nlohmann::json::parse(readFile("hpke-pq-test-vectors.json"));
  return all;
}

inline std::vector<uint8_t> field(const nlohmann::json& entry, const char* name) {
  return unhex(entry.at(name).get<std::string>());
}

inline std::string describe(const nlohmann::json& entry) {
  return "kem " + std::to_string(entry.at("kem_id").get<int>()) + " kdf " +
         std::to_string(entry.at("kdf_id").get<int>()) + " aead " +
         std::to_string(entry.at("aead_id").get<int>());
}

}  // namespace kandro::e2ee::testing
