// PollAnswers: the indexes of a quiz's correct options. Written as a JSON
// array; read from either a single integer or an array of integers.
//
// Thread safety: a value type.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/errors/error.h"

namespace kandro::frame {

struct PollAnswers : std::vector<int64_t> {
  using std::vector<int64_t>::vector;

  // Replaces the list from JSON text: a single integer n gives [n], an array
  // of integers gives that list. On failure the list is left unchanged and the
  // error of the array reading is returned.
  Status readJson(std::string_view text);
};

}  // namespace kandro::frame
