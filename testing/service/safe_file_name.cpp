#include "testing/service/safe_file_name.h"

#include "internal/digest/sha256.h"

namespace kandro::testing {

std::string safeFileName(const std::string& name) {
  const bool plain = !name.empty() && name.size() <= 128 && name[0] != '.' &&
                     name.find_first_not_of(
                         "abcdefghijklmnopqrstuvwxyz"
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") == std::string::npos;
  return plain ? name : "id-" + digest::sha256Hex(name);
}

}  // namespace kandro::testing
