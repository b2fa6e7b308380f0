// Build tool: writes the emoji picker's data files from the Unicode emoji
// test file and the CLDR annotation files.
//
//   emoji_catalogue_gen <emoji-test.txt> <annotations dir> <derived dir> <out dir> <lang>...
//
// emoji.json: {"groups": [{"name": ..., "emoji": [...]}, ...]}, the
// fully-qualified emoji of each group in file order (groups without any are
// left out). words-<lang>.json: for every listed emoji, its annotation words
// and spoken name in that language, keyed by the emoji exactly as listed
// (annotations are written without U+FE0F; both spellings are looked up).
// A missing annotation file writes an empty object for that language.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QXmlStreamReader>

namespace {

struct Group {
  QString name;
  QStringList emoji;
};

bool readEmojiTest(const QString& path, std::vector<Group>& groups) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith(QLatin1String("# group:"))) {
      groups.push_back({line.mid(8).trimmed(), {}});
      continue;
    }
    if (line.isEmpty() || line.startsWith('#') || groups.empty()) continue;
    const qsizetype semi = line.indexOf(';');
    const qsizetype hash = line.indexOf('#');
    if (semi < 0 || hash < semi) continue;
    if (line.mid(semi + 1, hash - semi - 1).trimmed() != QLatin1String("fully-qualified")) continue;
    QString emoji;
    for (const QString& cp : line.left(semi).split(' ', Qt::SkipEmptyParts)) {
      bool ok = false;
      const char32_t c = cp.toUInt(&ok, 16);
      if (!ok) return false;
      emoji += QString::fromUcs4(&c, 1);
    }
    groups.back().emoji.push_back(emoji);
  }
  return true;
}

// cp -> words, the annotation keywords followed by the spoken name.
void readAnnotations(const QString& path, std::map<QString, QString>& words) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement ||
        xml.name() != QLatin1String("annotation"))
      continue;
    const QString cp = xml.attributes().value(QLatin1String("cp")).toString();
    const QString text = xml.readElementText().trimmed();
    // "↑↑↑" stands for the parent locale's value.
    if (cp.isEmpty() || text.isEmpty() || text == QStringLiteral("\u2191\u2191\u2191")) continue;
    QString& entry = words[cp];
    if (!entry.isEmpty()) entry += QLatin1String(" | ");
    entry += text;
  }
}

bool writeJson(const QString& path, const QJsonObject& object) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) > 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s emoji-test.txt annotations derived out lang...\n", argv[0]);
    return 2;
  }
  std::vector<Group> groups;
  if (!readEmojiTest(QString::fromLocal8Bit(argv[1]), groups)) {
    std::fprintf(stderr, "emoji_catalogue_gen: cannot read %s\n", argv[1]);
    return 1;
  }
  const QDir out(QString::fromLocal8Bit(argv[4]));
  QJsonArray groupArray;
  for (const Group& g : groups) {
    if (g.emoji.isEmpty()) continue;
    groupArray.push_back(
        QJsonObject{{"name", g.name}, {"emoji", QJsonArray::fromStringList(g.emoji)}});
  }
  if (!writeJson(out.filePath("emoji.json"), QJsonObject{{"groups", groupArray}})) return 1;

  for (int i = 5; i < argc; ++i) {
    const QString lang = QString::fromLocal8Bit(argv[i]);
    std::map<QString, QString> words;
    readAnnotations(QDir(QString::fromLocal8Bit(argv[2])).filePath(lang + ".xml"), words);
    readAnnotations(QDir(QString::fromLocal8Bit(argv[3])).filePath(lang + ".xml"), words);
    QJsonObject object;
    for (const Group& g : groups) {
      for (const QString& e : g.emoji) {
        auto it = words.find(e);
        if (it == words.end()) it = words.find(QString(e).remove(QChar(0xFE0F)));
        if (it != words.end()) object.insert(e, it->second);
      }
    }
    if (!writeJson(out.filePath("words-" + lang + ".json"), object)) return 1;
  }
  return 0;
}
