#include "sdk/mobile/app_key_store.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "sdk/mobile/handles.h"
#include "sdk/mobile/trampolines.h"

namespace kandro::mobile {

Result<std::vector<uint8_t>> AppKeyStore::Load(const std::string& key) {
  CString k(key);
  char* answer = bridge_e2ee_load(load_, k.get(), ud_);
  std::vector<uint8_t> value;
  if (answer == nullptr) return value;
  const size_t n = std::strlen(answer);
  value.assign(reinterpret_cast<const uint8_t*>(answer),
               reinterpret_cast<const uint8_t*>(answer) + n);
  std::free(answer);
  return value;
}

Status AppKeyStore::Save(const std::string& key, std::span<const uint8_t> bytes) {
  CString k(key);
  CString v(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (bridge_e2ee_save(save_, k.get(), v.get(), ud_) != 1) {
    return errors::make("the app did not store " + key);
  }
  return okStatus();
}

}  // namespace kandro::mobile
