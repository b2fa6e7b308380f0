#include "testing/service/username_rules.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kandro::testing {

namespace {

constexpr std::array<std::string_view, 7> kReservedPrefixes = {
    "bot_", "daemon_", "swarm_", "agent_", "bee_", "drone_", "kandro_"};

constexpr std::array<std::string_view, 30> kBlockedSubstrings = {
    "fuck",    "phuck",   "fvck",   "fuk",     "cunt",    "nigger",   "nigga",    "faggot",
    "whore",   "slut",    "bitch",  "bastard", "asshole", "arsehole", "dickhead", "cocksucker",
    "shit",    "penis",   "vagina", "porn",    "dildo",   "twat",     "jizz",     "blowjob",
    "handjob", "bollock", "wanker", "pussy",   "milf",    "jerkoff"};

constexpr std::array<std::string_view, 22> kExceptions = {
    "scunthorpe",  "penistone", "shiitake", "shitake", "mishit",  "niggard", "fuku",   "pussycat",
    "pussywillow", "pussyfoot", "cocky",    "snigger", "milford", "milfoil", "ishita", "kshitij",
    "spice",       "spicy",     "spices",   "spicer",  "cocker",  "booby"};

constexpr std::array<std::string_view, 13> kSuffixes = {
    "s", "es", "y", "ies", "er", "ers", "ing", "ed", "head", "face", "hole", "wad", "bag"};

const std::unordered_set<std::string_view>& reservedNames() {
  static const std::unordered_set<std::string_view> names = {
      "admin",     "administrator", "root",      "support",  "help",     "helpdesk",   "kandro",
      "system",    "sysadmin",      "moderator", "mod",      "staff",    "security",   "official",
      "service",   "services",      "info",      "noreply",  "no_reply", "postmaster", "abuse",
      "webmaster", "hostmaster",    "api",       "bot",      "bots",     "daemon",     "daemons",
      "owner",     "operator",      "null",      "undefined"};
  return names;
}

const std::unordered_set<std::string_view>& wholeWords() {
  static const std::unordered_set<std::string_view> words = {
      "ass",  "arse", "cock", "dick",  "tit",  "tits", "titty", "boob",   "sex",    "anal",
      "anus", "cum",  "piss", "prick", "wank", "fap",  "rape",  "rapist", "retard", "homo",
      "fag",  "spic", "kike", "chink", "coon", "gook", "dyke",  "tranny", "nazi"};
  return words;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string leet(std::string_view s, char one) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '0':
        out.push_back('o');
        break;
      case '1':
        out.push_back(one);
        break;
      case '3':
        out.push_back('e');
        break;
      case '4':
        out.push_back('a');
        break;
      case '5':
        out.push_back('s');
        break;
      case '7':
        out.push_back('t');
        break;
      case '8':
        out.push_back('b');
        break;
      case '9':
        out.push_back('g');
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string collapse(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (out.empty() || out.back() != c) out.push_back(c);
  }
  return out;
}

bool isException(std::string_view s) {
  return std::find(kExceptions.begin(), kExceptions.end(), s) != kExceptions.end();
}

bool stemIsBlocked(std::string_view token) {
  for (std::string_view suffix : kSuffixes) {
    if (token.size() >= suffix.size() && token.ends_with(suffix) &&
        wholeWords().count(token.substr(0, token.size() - suffix.size())) > 0) {
      return true;
    }
  }
  return false;
}

bool isBlockedWordForm(std::string_view token) {
  if (isException(token)) return false;
  return wholeWords().count(token) > 0 || stemIsBlocked(token);
}

// `s` with every occurrence of `what` replaced by `with`.
std::string replaced(const std::string& s, std::string_view what, char with) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s.compare(i, what.size(), what) == 0) {
      out.push_back(with);
      i += what.size();
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

bool containsBlockedWord(const std::string& name) {
  // Substrings of six normalised forms of the name without underscores.
  std::string joined;
  std::copy_if(name.begin(), name.end(), std::back_inserter(joined),
               [](char c) { return c != '_'; });
  std::string noDigits;
  std::copy_if(joined.begin(), joined.end(), std::back_inserter(noDigits),
               [](char c) { return !isDigit(c); });
  const std::string asI = leet(joined, 'i'), asL = leet(joined, 'l');
  for (std::string form : {asI, collapse(asI), asL, collapse(asL), noDigits, collapse(noDigits)}) {
    for (std::string_view e : kExceptions) form = replaced(form, e, '-');
    for (std::string_view w : kBlockedSubstrings) {
      if (form.find(w) != std::string::npos) return true;
    }
  }
  // Tokens: letter runs of each underscore-separated piece and the piece
  // read with look-alike digits.
  std::vector<std::string> tokens;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('_', start);
    if (end == std::string::npos) end = name.size();
    const std::string piece = name.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    std::string run;
    for (char c : piece) {
      if (isDigit(c)) {
        if (!run.empty()) tokens.push_back(std::exchange(run, {}));
      } else {
        run.push_back(c);
      }
    }
    if (!run.empty()) tokens.push_back(run);
    tokens.push_back(leet(piece, 'i'));
    tokens.push_back(leet(piece, 'l'));
  }
  for (const auto& token : tokens) {
    if (!isException(token)) {
      if (wholeWords().count(token) > 0 || stemIsBlocked(token)) return true;
    }
    if (isBlockedWordForm(collapse(token))) return true;
  }
  return false;
}

}  // namespace

std::string usernameRefusal(const std::string& name) {
  if (name.size() < 3 || name.size() > 32) return "not_allowed";
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || isDigit(c) || c == '_')) return "not_allowed";
  }
  if (name.front() == '_' || name.back() == '_') return "not_allowed";
  if (reservedNames().count(name) > 0) return "reserved";
  for (std::string_view prefix : kReservedPrefixes) {
    if (name.starts_with(prefix)) return "reserved";
  }
  if (containsBlockedWord(name)) return "not_allowed";
  return "";
}

}  // namespace kandro::testing
