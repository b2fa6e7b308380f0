#include "app/store/message_links.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace kandro::store {
namespace {

constexpr std::size_t kCacheLimit = 500;

// Top-level domains accepted for an address written without a scheme.
constexpr std::array<std::string_view, 56> kTopLevelDomains{
    "com",  "net",  "org", "edu", "gov",    "mil",  "int", "io",  "co", "dev", "app", "ai",
    "me",   "info", "biz", "us",  "uk",     "de",   "fr",  "ru",  "ca", "au",  "jp",  "cn",
    "in",   "br",   "it",  "es",  "nl",     "se",   "no",  "fi",  "dk", "pl",  "ch",  "at",
    "be",   "cz",   "eu",  "tv",  "xyz",    "site", "ly",  "gl",  "gg", "to",  "sh",  "page",
    "link", "ua",   "kz",  "by",  "online", "tech", "cc",  "news"};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool isAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

bool isTokenBreak(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0 || c == '<' || c == '>' || c == '"';
}

// "host.tld", labels of letters, digits and inner hyphens; the last label
// alphabetic. With `knownTld`, the last label must be a known top-level domain.
bool isDomain(std::string_view host, bool knownTld) {
  if (host.empty() || host.back() == '.') return false;
  std::size_t labels = 0;
  std::string_view last;
  for (std::size_t start = 0; start <= host.size();) {
    std::size_t dot = host.find('.', start);
    if (dot == std::string_view::npos) dot = host.size();
    std::string_view label = host.substr(start, dot - start);
    if (label.empty() || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!isAlnum(c) && c != '-') return false;
    }
    ++labels;
    last = label;
    start = dot + 1;
  }
  if (labels < 2 || last.size() < 2) return false;
  if (!std::all_of(last.begin(), last.end(), isAlpha)) return false;
  if (!knownTld) return true;
  std::string tld = lower(last);
  return std::find(kTopLevelDomains.begin(), kTopLevelDomains.end(), tld) != kTopLevelDomains.end();
}

bool isEmail(std::string_view s) {
  auto at = s.find('@');
  if (at == std::string_view::npos || at == 0 || s.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  for (char c : s.substr(0, at)) {
    if (!isAlnum(c) && std::string_view("._%+-").find(c) == std::string_view::npos) return false;
  }
  return isDomain(s.substr(at + 1), false);
}

// The scheme of "scheme:rest", or empty.
std::string_view schemeOf(std::string_view s) {
  if (s.empty() || !isAlpha(s.front())) return {};
  for (std::size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == ':') return s.substr(0, i);
    if (!isAlnum(c) && c != '+' && c != '.' && c != '-') return {};
  }
  return {};
}

// The link value of a candidate, or empty when it is no address.
std::string classify(std::string_view c) {
  std::string_view scheme = schemeOf(c);
  if (!scheme.empty()) {
    std::string_view rest = c.substr(scheme.size() + 1);
    if (rest.size() > 2 && rest.substr(0, 2) == "//") return std::string(c);
    if (lower(scheme) == "mailto" && isEmail(rest)) return std::string(c);
  }
  if (isEmail(c)) return "mailto:" + std::string(c);
  std::size_t hostEnd = c.find_first_of(":/?#");
  std::string_view host = c.substr(0, hostEnd);
  bool www = lower(host.substr(0, 4)) == "www.";
  if (isDomain(host, !www)) return "http://" + std::string(c);
  return {};
}

void trim(std::string_view text, std::size_t& begin, std::size_t& end) {
  static constexpr std::string_view kLead = "([{'";
  static constexpr std::string_view kTrail = ".,;:!?'";
  while (begin < end && kLead.find(text[begin]) != std::string_view::npos) ++begin;
  for (;;) {
    if (begin >= end) return;
    char c = text[end - 1];
    if (kTrail.find(c) != std::string_view::npos) {
      --end;
      continue;
    }
    // A closing bracket belongs to the address only when it closes one opened
    // inside it ("https://host/wiki/A_(b)").
    if (c == ')' || c == ']' || c == '}') {
      char open = c == ')' ? '(' : c == ']' ? '[' : '{';
      std::string_view token = text.substr(begin, end - begin);
      if (std::count(token.begin(), token.end(), open) <
          std::count(token.begin(), token.end(), c)) {
        --end;
        continue;
      }
    }
    return;
  }
}

std::atomic<std::size_t> gDetectorRuns{0};

struct Cache {
  std::mutex mu;
  std::unordered_map<std::string, AttributedText> entries;
  std::deque<std::string> order;
};

Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

std::vector<LinkRun> findAddresses(std::string_view text) {
  std::vector<LinkRun> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isTokenBreak(text[i])) ++i;
    std::size_t begin = i;
    while (i < text.size() && !isTokenBreak(text[i])) ++i;
    std::size_t end = i;
    trim(text, begin, end);
    if (begin >= end) continue;
    std::string url = classify(text.substr(begin, end - begin));
    if (!url.empty()) out.push_back({begin, end - begin, std::move(url)});
  }
  return out;
}

AttributedText MessageLinks::detect(const std::string& text) {
  Cache& c = cache();
  {
    std::lock_guard lock(c.mu);
    if (auto it = c.entries.find(text); it != c.entries.end()) return it->second;
  }
  AttributedText result{text, {}};
  if (text.find_first_of(".@:") != std::string::npos) {
    gDetectorRuns.fetch_add(1, std::memory_order_relaxed);
    for (LinkRun& run : findAddresses(text)) {
      std::string scheme = lower(schemeOf(run.url));
      if (scheme == "http" || scheme == "https" || scheme == "mailto") {
        result.links.push_back(std::move(run));
      }
    }
  }
  std::lock_guard lock(c.mu);
  if (c.entries.emplace(text, result).second) {
    c.order.push_back(text);
    if (c.order.size() > kCacheLimit) {
      c.entries.erase(c.order.front());
      c.order.pop_front();
    }
  }
  return result;
}

std::size_t MessageLinks::detectorRuns() { return gDetectorRuns.load(std::memory_order_relaxed); }

}  // namespace kandro::store
