#include "app/library/emoji_catalogue.h"

#include <atomic>

#include <mutex>
#include <vector>

#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QRawFont>
#include <QTextLayout>
#include <QThread>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include "app/platform/app_language.h"
#include "app/platform/qt_json_reader.h"

namespace kandro::library {
namespace {

// Set once the list and the word index are both made.
std::atomic<bool>& catalogueLoaded() {
  static std::atomic<bool> loaded{false};
  return loaded;
}

// The read-ahead thread while it exists; main thread only.
QPointer<QThread>& aheadThread() {
  static QPointer<QThread> thread;
  return thread;
}

// Stops the read-ahead thread and waits for its end. Also run when the
// application object is destroyed, before it lets go of its fonts and its
// event dispatcher: the thread lays text out with the one and posts its end
// to the other.
void stopAhead() {
  QThread* thread = aheadThread();
  if (thread == nullptr) return;
  thread->requestInterruption();
  thread->quit();
  thread->wait();
  delete thread;
}

}  // namespace
namespace {

const QString kResourceFolder = QStringLiteral(":/kandro/emoji/");
// The catalogue and the word lists built into the program: under 1 MiB each.
constexpr kandro::json::Limits kCatalogueLimits = kandro::json::kDefaultLimits;

QByteArray readResource(const QString& name) {
  QFile file(kResourceFolder + name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

std::u16string normalized(const std::u16string& in, const UNormalizer2* form) {
  UErrorCode status = U_ZERO_ERROR;
  std::u16string out(in.size() * 3 + 16, u'\0');
  const int32_t n = unorm2_normalize(form, in.data(), static_cast<int32_t>(in.size()), out.data(),
                                     static_cast<int32_t>(out.size()), &status);
  if (U_FAILURE(status)) return in;
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

EmojiIndex::EmojiIndex(QStringList all, QHash<QString, QString> words)
    : all_(std::move(all)), words_(std::move(words)) {}

QStringList EmojiIndex::parseList(const QByteArray& json) {
  const std::optional<QJsonDocument> doc = app::readQtJson(json, kCatalogueLimits);
  if (!doc || !doc->isObject() || !doc->object().value("groups").isArray()) return {};
  QStringList out;
  for (const QJsonValue& group : doc->object().value("groups").toArray()) {
    const QJsonValue emoji = group.toObject().value("emoji");
    if (!group.isObject() || !emoji.isArray()) return {};
    for (const QJsonValue& e : emoji.toArray()) {
      if (!e.isString()) return {};
      out.push_back(e.toString());
    }
  }
  return out;
}

bool EmojiIndex::addWords(const QByteArray& json, QHash<QString, QString>& words) {
  const std::optional<QJsonDocument> doc = app::readQtJson(json, kCatalogueLimits);
  if (!doc || !doc->isObject()) return false;
  const QJsonObject object = doc->object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!it.value().isString()) return false;
  }
  for (auto it = object.begin(); it != object.end(); ++it) {
    words[it.key()] += QLatin1Char(' ') + EmojiCatalog::normalize(it.value().toString());
  }
  return true;
}

QStringList EmojiIndex::search(const QString& query) const {
  const QStringList terms = EmojiCatalog::terms(query);
  if (terms.isEmpty()) return all_;
  QStringList out;
  for (const QString& emoji : all_) {
    const auto it = words_.constFind(emoji);
    if (it == words_.constEnd()) continue;
    bool all = true;
    for (const QString& term : terms) {
      if (!it->contains(term)) {
        all = false;
        break;
      }
    }
    if (all) out.push_back(emoji);
  }
  return out;
}

QString EmojiCatalog::normalize(const QString& text) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return text;
  // Case first, then the accents: decompose, drop the non-spacing marks and
  // compose what is left.
  const std::u16string source(reinterpret_cast<const char16_t*>(text.constData()),
                              static_cast<std::size_t>(text.size()));
  std::u16string folded(source.size() * 3 + 16, u'\0');
  const int32_t n =
      u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), source.data(),
                    static_cast<int32_t>(source.size()), U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) return text;
  folded.resize(static_cast<std::size_t>(n));
  const std::u16string decomposed = normalized(folded, nfd);
  std::u16string bare;
  bare.reserve(decomposed.size());
  for (std::size_t i = 0; i < decomposed.size();) {
    UChar32 c;
    const std::size_t start = i;
    U16_NEXT(decomposed.data(), i, decomposed.size(), c);
    if (u_charType(c) == U_NON_SPACING_MARK) continue;
    bare.append(decomposed, start, i - start);
  }
  const std::u16string composed = normalized(bare, nfc);
  QString out;
  out.reserve(static_cast<qsizetype>(composed.size()));
  for (std::size_t i = 0; i < composed.size();) {
    UChar32 c;
    const std::size_t start = i;
    U16_NEXT(composed.data(), i, composed.size(), c);
    if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0) {
      out.append(QStringView(composed.data() + start, static_cast<qsizetype>(i - start)));
    } else {
      out.append(QLatin1Char(' '));
    }
  }
  return out;
}

QStringList EmojiCatalog::terms(const QString& query) {
  QStringList out;
  for (const QString& piece : normalize(query).split(QLatin1Char(' '), Qt::SkipEmptyParts))
    out.push_back(QLatin1Char(' ') + piece);
  return out;
}

QStringList EmojiCatalog::searchLanguagesFrom(const QString& interfaceLanguage,
                                              const QStringList& preferred) {
  QStringList candidates{interfaceLanguage};
  candidates += preferred;
  candidates.push_back(QStringLiteral("en"));
  QStringList out;
  for (const QString& id : candidates) {
    if (id.isEmpty()) continue;
    const QLocale locale(id);
    // An identifier Qt does not know gives the C locale, which has no code.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) continue;
    const QString code = QLocale::languageToCode(locale.language());
    if (!code.isEmpty() && !out.contains(code)) out.push_back(code);
  }
  return out;
}

QStringList EmojiCatalog::searchLanguages() {
  return searchLanguagesFrom(app::localizedBundle().code, QLocale::system().uiLanguages());
}

const QStringList& EmojiCatalog::fontFamilies() {
  static const QStringList families = [] {
    QStringList out;
    for (const QString& family : QFontDatabase::families()) {
      if (family.contains(QLatin1String("Emoji"))) out.push_back(family);
    }
    return out;
  }();
  return families;
}

bool EmojiCatalog::isSingleGlyphEmoji(const QString& text) {
  if (text.isEmpty()) return false;
  // The system fallback would draw many emoji in a text font's plain glyphs,
  // and hands a variation selector to another font than its emoji: each
  // emoji font is asked on its own, and a character it lacks shows as glyph 0.
  for (const QString& family : fontFamilies()) {
    QFont font = QGuiApplication::font();
    font.setFamilies({family});
    font.setStyleStrategy(QFont::NoFontMerging);
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1) continue;
    const QRawFont raw = runs[0].rawFont();
    const QList<quint32> glyphs = runs[0].glyphIndexes();
    if (!raw.isValid() || glyphs.contains(0)) continue;
    int advancing = 0;
    for (const QPointF& a : raw.advancesForGlyphIndexes(glyphs)) {
      if (a.x() > 0) ++advancing;
    }
    if (advancing == 1 && raw.familyName().contains(QLatin1String("Emoji"))) return true;
  }
  return false;
}

const QStringList& EmojiCatalog::all() {
  static std::once_flag once;
  static QStringList list;
  std::call_once(once, [] {
    // Made ahead on a thread of its own, the catalogue stops when the app
    // quits: nobody reads it any more, and the quit need not wait for it.
    const QThread* thread = QThread::currentThread();
    for (const QString& e : EmojiIndex::parseList(readResource(QStringLiteral("emoji.json")))) {
      if (thread->isInterruptionRequested()) break;
      if (isSingleGlyphEmoji(e)) list.push_back(e);
    }
  });
  return list;
}

QStringList EmojiCatalog::search(const QString& query) {
  const QStringList& list = all();
  if (terms(query).isEmpty() || list.isEmpty()) return list;
  static std::once_flag once;
  static EmojiIndex index;
  std::call_once(once, [&list] {
    QHash<QString, QString> words;
    for (const QString& code : searchLanguages()) {
      EmojiIndex::addWords(readResource(QStringLiteral("words-") + code + ".json"), words);
    }
    index = EmojiIndex(list, std::move(words));
    catalogueLoaded().store(true);
  });
  return index.search(query);
}

void EmojiCatalog::loadAhead() {
  static std::once_flag once;
  std::call_once(once, [] {
    // On a thread of its own that ends with the work: the glyph test reads
    // every emoji's glyph, which brings the whole emoji font into memory,
    // and a thread's fonts are let go only when it ends (a pool thread
    // lingers). The picker's grid then reads the glyphs it shows.
    QThread* thread = QThread::create([] { (void)search(QStringLiteral("a")); });
    thread->setObjectName(QStringLiteral("emoji catalogue"));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    aheadThread() = thread;
    // A quit in the first moments stops the catalogue and waits for its
    // thread rather than leave it running into the end of the process; so
    // does the application's end without a quit.
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QObject::connect(app, &QCoreApplication::aboutToQuit, app, &stopAhead);
    }
    qAddPostRoutine(&stopAhead);
    thread->start(QThread::LowPriority);
  });
}

bool EmojiCatalog::loaded() { return catalogueLoaded().load(); }

}  // namespace kandro::library
