// `MessageLinks`: finds the web and mail addresses in a plain text so the
// screens can show them as underlined links.
//
// `detect` returns the text with one link run per address. Offsets and
// lengths are in bytes of the UTF-8 text and always fall on character
// boundaries. Each run's `url` is the address as a link: an address written
// without a scheme gets "http://", a mail address gets "mailto:". Only the
// schemes http, https and mailto (any case) become links. Results are cached
// per text (up to 500 texts).
//
// Thread safety: `detect` may be called from any thread (the cache is locked);
// the app calls it on the main thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kandro::store {

struct LinkRun {
  std::size_t offset = 0;
  std::size_t length = 0;
  std::string url;
  friend bool operator==(const LinkRun&, const LinkRun&) = default;
};

// A text with link runs; every run is drawn underlined.
struct AttributedText {
  std::string text;
  std::vector<LinkRun> links;
  friend bool operator==(const AttributedText&, const AttributedText&) = default;
};

class MessageLinks {
 public:
  static AttributedText detect(const std::string& text);
  // How many times the detector itself has run (the cache answers the rest).
  static std::size_t detectorRuns();
};

// The address matches of a text, in text order, whatever their scheme.
std::vector<LinkRun> findAddresses(std::string_view text);

}  // namespace kandro::store
