#include "app/account/username_rules.h"

#include <array>
#include <string_view>

#include <QSet>
#include <QTextBoundaryFinder>

#include "app/platform/app_language.h"

namespace kandro::account {
namespace {

constexpr int kMinLength = kUsernameMinLength;
constexpr int kMaxLength = kUsernameMaxLength;

constexpr std::array kReserved = {
    "admin",     "administrator", "root",      "support",  "help",     "helpdesk",   "kandro",
    "system",    "sysadmin",      "moderator", "mod",      "staff",    "security",   "official",
    "service",   "services",      "info",      "noreply",  "no_reply", "postmaster", "abuse",
    "webmaster", "hostmaster",    "api",       "bot",      "bots",     "daemon",     "daemons",
    "owner",     "operator",      "null",      "undefined"};
constexpr std::array kReservedPrefixes = {"bot_", "daemon_", "swarm_", "agent_",
                                          "bee_", "drone_",  "kandro_"};
constexpr std::array kBlockedSubstrings = {
    "fuck",    "phuck",   "fvck",   "fuk",     "cunt",    "nigger",   "nigga",    "faggot",
    "whore",   "slut",    "bitch",  "bastard", "asshole", "arsehole", "dickhead", "cocksucker",
    "shit",    "penis",   "vagina", "porn",    "dildo",   "twat",     "jizz",     "blowjob",
    "handjob", "bollock", "wanker", "pussy",   "milf",    "jerkoff"};
constexpr std::array kBlockedWholeWords = {
    "ass",  "arse", "cock", "dick",  "tit",  "tits", "titty", "boob",   "sex",    "anal",
    "anus", "cum",  "piss", "prick", "wank", "fap",  "rape",  "rapist", "retard", "homo",
    "fag",  "spic", "kike", "chink", "coon", "gook", "dyke",  "tranny", "nazi"};
constexpr std::array kExceptions = {
    "scunthorpe",  "penistone", "shiitake", "shitake", "mishit",  "niggard", "fuku",   "pussycat",
    "pussywillow", "pussyfoot", "cocky",    "snigger", "milford", "milfoil", "ishita", "kshitij",
    "spice",       "spicy",     "spices",   "spicer",  "cocker",  "booby"};
// Digits read as the letters they look like, position by position; "1" is
// the caller's choice.
constexpr std::u16string_view kLookAlikeDigits = u"0345789";
constexpr std::u16string_view kLookAlikeLetters = u"oeastbg";
constexpr std::array kSuffixes = {"s",  "es",   "y",    "ies",  "er",  "ers", "ing",
                                  "ed", "head", "face", "hole", "wad", "bag"};

template <std::size_t N>
QSet<QString> setOf(const std::array<const char*, N>& words) {
  QSet<QString> out;
  for (const char* w : words) out.insert(QLatin1String(w));
  return out;
}

const QSet<QString>& reservedSet() {
  static const QSet<QString> set = setOf(kReserved);
  return set;
}

const QSet<QString>& wholeWordSet() {
  static const QSet<QString> set = setOf(kBlockedWholeWords);
  return set;
}

bool isException(const QString& token) {
  for (const char* e : kExceptions) {
    if (token == QLatin1String(e)) return true;
  }
  return false;
}

// The whole word, or its stem after one of the endings, is blocked.
bool wholeWordOrStemBlocked(const QString& token) {
  if (wholeWordSet().contains(token)) return true;
  for (const char* suffix : kSuffixes) {
    const QLatin1String s(suffix);
    if (token.endsWith(s) && wholeWordSet().contains(token.left(token.size() - s.size()))) {
      return true;
    }
  }
  return false;
}

QStringList graphemes(const QString& text) {
  QStringList out;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  while (finder.toNextBoundary() != -1) {
    out << text.mid(start, finder.position() - start);
    start = finder.position();
  }
  return out;
}

// One user-perceived character compared as a string: a letter followed by a
// combining mark still sorts between "a" and "z".
bool allowedCharacter(const QString& c) {
  if (c == QLatin1String("_")) return true;
  const bool letter = c >= QLatin1String("a") && c <= QLatin1String("z");
  const bool digit = c >= QLatin1String("0") && c <= QLatin1String("9");
  return letter || digit;
}

QString withoutDigits(const QString& text) {
  QString out;
  for (QChar c : text) {
    if (!c.isDigit()) out += c;
  }
  return out;
}

}  // namespace

QString leetNormalized(const QString& text, QChar oneAs) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    const auto at = kLookAlikeDigits.find(c.unicode());
    if (c == u'1') {
      out += oneAs;
    } else if (at != std::u16string_view::npos) {
      out += QChar(kLookAlikeLetters[at]);
    } else {
      out += c;
    }
  }
  return out;
}

QString collapseRepeats(const QString& text) {
  QString out;
  for (QChar c : text) {
    if (out.isEmpty() || out.back() != c) out += c;
  }
  return out;
}

QStringList substringVariants(const QString& joined) {
  const QString i = leetNormalized(joined, u'i');
  const QString l = leetNormalized(joined, u'l');
  const QString bare = withoutDigits(joined);
  return {i, collapseRepeats(i), l, collapseRepeats(l), bare, collapseRepeats(bare)};
}

QStringList usernameTokens(const QString& name) {
  QStringList tokens;
  for (const QString& piece : name.split(u'_', Qt::SkipEmptyParts)) {
    QString run;
    for (QChar c : piece) {
      if (c.isDigit()) {
        if (!run.isEmpty()) tokens << run;
        run.clear();
      } else {
        run += c;
      }
    }
    if (!run.isEmpty()) tokens << run;
    tokens << leetNormalized(piece, u'i') << leetNormalized(piece, u'l');
  }
  return tokens;
}

bool isBlockedWordForm(const QString& collapsedToken) {
  if (isException(collapsedToken)) return false;
  return wholeWordOrStemBlocked(collapsedToken);
}

bool isReservedUsername(const QString& name) {
  const QString lower = name.toLower();
  if (reservedSet().contains(lower)) return true;
  for (const char* prefix : kReservedPrefixes) {
    if (lower.startsWith(QLatin1String(prefix))) return true;
  }
  return false;
}

bool containsBlockedWord(const QString& name) {
  const QString lower = name.toLower();
  // Stage A: the blocked words anywhere in a normalised form, harmless words
  // that contain them struck out first.
  QString joined = lower;
  joined.remove(u'_');
  for (QString form : substringVariants(joined)) {
    for (const char* e : kExceptions) form.replace(QLatin1String(e), QStringLiteral("-"));
    for (const char* w : kBlockedSubstrings) {
      if (form.contains(QLatin1String(w))) return true;
    }
  }
  // Stage B: the short words only as whole tokens or their stems.
  for (const QString& token : usernameTokens(lower)) {
    if (!isException(token) && wholeWordOrStemBlocked(token)) return true;
    if (isBlockedWordForm(collapseRepeats(token))) return true;
  }
  return false;
}

std::optional<QString> validateUsername(const QString& name) {
  const QString text = name.toLower().trimmed().normalized(QString::NormalizationForm_C);
  const QStringList chars = graphemes(text);
  if (chars.size() < kMinLength || chars.size() > kMaxLength) {
    QString message = app::localizedString("Username must be %lld-%lld characters");
    for (int bound : {kMinLength, kMaxLength}) {
      const auto at = message.indexOf(QLatin1String("%lld"));
      if (at >= 0) message.replace(at, 4, QString::number(bound));
    }
    return message;
  }
  for (const QString& c : chars) {
    if (!allowedCharacter(c)) {
      return app::localizedString("Only lowercase letters, digits, and '_' are allowed");
    }
  }
  if (chars.front() == QLatin1String("_") || chars.back() == QLatin1String("_")) {
    return app::localizedString("Username can't start or end with '_'");
  }
  if (isReservedUsername(text)) return QStringLiteral("This username is reserved");
  if (containsBlockedWord(text)) return QStringLiteral("This username isn't allowed");
  return std::nullopt;
}

QString filterUsernameInput(const QString& text) {
  const QString lowered = text.toLower().normalized(QString::NormalizationForm_C);
  QString out;
  for (const QString& c : graphemes(lowered)) {
    if (allowedCharacter(c)) out += c;
  }
  return out;
}

}  // namespace kandro::account
