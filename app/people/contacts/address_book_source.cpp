#include "app/people/contacts/address_book_source.h"

#include <algorithm>

#include <QFile>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace kandro::contacts {

namespace {

// Joins folded lines: a line break followed by a space or a tab continues the
// previous line (RFC 6350 3.2); the break and that one character go.
QByteArrayList unfoldedLines(const QByteArray& bytes) {
  QByteArrayList lines;
  QByteArray current;
  bool haveCurrent = false;
  qsizetype i = 0;
  while (i <= bytes.size()) {
    qsizetype end = bytes.indexOf('\n', i);
    if (end < 0) end = bytes.size();
    QByteArray line = bytes.mid(i, end - i);
    if (line.endsWith('\r')) line.chop(1);
    if (haveCurrent && !line.isEmpty() && (line[0] == ' ' || line[0] == '\t')) {
      current += line.mid(1);
    } else {
      if (haveCurrent) lines << current;
      current = line;
      haveCurrent = true;
    }
    i = end + 1;
  }
  if (haveCurrent && !current.isEmpty()) lines << current;
  return lines;
}

// Splits a structured value at unescaped `sep` and removes the escapes.
QStringList components(const QString& value, QChar sep) {
  QStringList out;
  QString part;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      const QChar next = value[++i];
      part += (next == 'n' || next == 'N') ? QChar('\n') : next;
    } else if (c == sep) {
      out << part;
      part.clear();
    } else {
      part += c;
    }
  }
  out << part;
  return out;
}

QString unescaped(const QString& value) { return components(value, QChar()).join(QString()); }

struct Property {
  QString name;
  QString value;
};

// "item1.TEL;TYPE=cell:+1 555" -> {"TEL", "+1 555"}; none without a colon.
std::optional<Property> property(const QString& line) {
  bool quoted = false;
  qsizetype colon = -1;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon < 0) return std::nullopt;
  QString name = line.left(colon).section(';', 0, 0).toUpper();
  if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0) name = name.mid(dot + 1);
  return Property{name, line.mid(colon + 1)};
}

// A 4.0 phone may be a URI ("tel:+1-555").
QString phoneText(const QString& value) {
  const QString text = unescaped(value);
  return text.startsWith("tel:", Qt::CaseInsensitive) ? text.mid(4) : text;
}

AddressBookPerson personOf(const QStringList& lines, int index) {
  AddressBookPerson p;
  p.identifier = QString::number(index);
  for (const QString& line : lines) {
    const std::optional<Property> prop = property(line);
    if (!prop) continue;
    if (prop->name == "N") {
      const QStringList n = components(prop->value, ';');
      p.familyName = n.value(0);
      p.givenName = n.value(1);
      p.middleName = n.value(2);
    } else if (prop->name == "ORG") {
      p.organizationName = components(prop->value, ';').value(0);
    } else if (prop->name == "TITLE") {
      p.jobTitle = unescaped(prop->value);
    } else if (prop->name == "TEL") {
      p.phoneNumbers << phoneText(prop->value);
    } else if (prop->name == "EMAIL") {
      p.emailAddresses << unescaped(prop->value);
    }
  }
  return p;
}

std::optional<QString> utf8Text(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace

AddressBookRead parseVCards(const QByteArray& bytes) {
  AddressBookRead read;
  QStringList skipped;
  QByteArrayList card;
  bool inCard = false;
  int index = 0;
  for (const QByteArray& raw : unfoldedLines(bytes)) {
    const QByteArray upper = raw.trimmed().toUpper();
    if (upper == "BEGIN:VCARD") {
      inCard = true;
      card.clear();
      continue;
    }
    if (!inCard) continue;
    if (upper != "END:VCARD") {
      card << raw;
      continue;
    }
    inCard = false;
    ++index;
    QStringList lines;
    bool ok = true;
    for (const QByteArray& l : card) {
      std::optional<QString> text = utf8Text(l);
      if (!text) {
        ok = false;
        break;
      }
      lines << *text;
    }
    if (!ok) {
      skipped << QString::number(index);
      continue;
    }
    read.people.push_back(personOf(lines, index));
  }
  if (!skipped.isEmpty()) {
    read.error = QStringLiteral("card %1 is not UTF-8 text").arg(skipped.join(", "));
  }
  return read;
}

AddressBookRead readAddressBook(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    AddressBookRead read;
    read.error = file.errorString();
    return read;
  }
  return parseVCards(file.readAll());
}

void sortPeople(std::vector<AddressBookPerson>& people) {
  // QString compares UTF-16 code units; the UTF-8 bytes keep code-point order
  // also beyond the basic plane.
  std::stable_sort(
      people.begin(), people.end(), [](const AddressBookPerson& a, const AddressBookPerson& b) {
        return (a.givenName + a.familyName).toUtf8() < (b.givenName + b.familyName).toUtf8();
      });
}

QString firstCharacter(const QString& text) {
  if (text.isEmpty()) return {};
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  const qsizetype end = finder.toNextBoundary();
  return end > 0 ? text.left(end) : text.left(1);
}

QString pickerInitials(const AddressBookPerson& person) {
  const QString initials = firstCharacter(person.givenName) + firstCharacter(person.familyName);
  return initials.isEmpty() ? QStringLiteral("?") : initials;
}

}  // namespace kandro::contacts
