// Documents nested to a chosen depth, for the tests and fuzz seeds of
// readers of outside JSON.
#pragma once

#include <cstddef>
#include <string>

namespace kandro::json {

// An object nested `depth` deep around a number: {"a":{"a":...1...}}.
inline std::string nestedObject(size_t depth) {
  std::string out;
  out.reserve(depth * 6 + 1);
  for (size_t i = 0; i < depth; ++i) out += "{\"a\":";
  out += '1';
  out.append(depth, '}');
  return out;
}

// An array nested `depth` deep around a number: [[...1...]].
inline std::string nestedArray(size_t depth) {
  return std::string(depth, '[') + "1" + std::string(depth, ']');
}

}  // namespace kandro::json
