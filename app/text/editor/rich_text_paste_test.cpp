#include <array>

#include <gtest/gtest.h>
#include <QHostAddress>
#include <QImage>
#include <QTcpServer>
#include <QTemporaryDir>

#include "app/text/editor/editor_test_support.h"

namespace kandro::text::editor {
namespace {

// The pasted HTML as the editor reads it back once inserted into an empty
// editor.
RichTextValue pasted(const QString& html) {
  const QByteArray bytes = html.toUtf8();
  const auto content = RichTextCore::pasteContent(nullptr, &bytes);
  if (!content) return {"<nothing>", {}};
  EditorFixture f;
  f.core.insert(*content);
  return f.value();
}

TEST(RichTextPaste, HtmlKeepsBoldItalicAndWebLinksOnly) {
  struct Case {
    const char* name;
    QString html;
    RichTextValue expected;
  };
  const std::array cases = {
      Case{"bold and italic words",
           "<p><b>bold</b> and <i>italic</i></p>",
           {"bold and italic", {entity("bold", 0, 4), entity("italic", 9, 6)}}},
      Case{"styled weights count as bold",
           "<span style=\"font-weight:600\">semi</span>",
           {"semi", {entity("bold", 0, 4)}}},
      Case{"colour, size, underline and code arrive plain",
           "<span style=\"color:red;font-size:40px\">red</span> <u>u</u> <code>c</code> "
           "<s>s</s>",
           {"red u c s", {}}},
      Case{"http and https links with a host",
           "<a href=\"https://a.example/x\">one</a> <a href=\"http://b.example\">two</a>",
           {"one two",
            {entity("link", 0, 3, "https://a.example/x"),
             entity("link", 4, 3, "http://b.example")}}},
      Case{"other schemes arrive as text",
           "<a href=\"mailto:a@b.example\">m</a><a href=\"javascript:x()\">j</a>"
           "<a href=\"file:///etc/passwd\">f</a><a href=\"https:///nohost\">n</a>",
           {"mjfn", {}}},
      Case{"document lists get markers, counted per list",
           "<ol><li>a</li><li>b</li></ol><ul><li>c</li></ul><ol start=\"7\"><li>d</li></ol>",
           {"1. a\n2. b\n\u2022 c\n1. d", {}}},
      Case{"lists written as text with tabs",
           "<p style=\"white-space:pre\">\t\u2022\tone</p><p "
           "style=\"white-space:pre\">\t1)\ttwo</p>",
           {"\u2022 one\n1. two", {}}},
      Case{"pictures are dropped", "<p>a<img src=\"x.png\">b</p>", {"ab", {}}},
      Case{"line breaks and paragraphs become line feeds; trailing ones go",
           "<p>a<br>b</p><p>c</p><p></p><br>",
           {"a\nb\nc", {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pasted(c.html), c.expected);
  }
}

TEST(RichTextPaste, NothingToReadGivesNothing) {
  const QByteArray empty;
  const QByteArray rtf = "{\\rtf1 \\b bold\\b0}";
  EXPECT_FALSE(RichTextCore::pasteContent(nullptr, nullptr));
  EXPECT_FALSE(RichTextCore::pasteContent(&rtf, &empty));
}

TEST(RichTextPaste, NormalizesLineBreaksAndListMarkers) {
  struct Case {
    const char* name;
    QString in;
    QString out;
  };
  const std::array cases = {
      Case{"CR, CR LF, U+2028 and U+2029", QString::fromUtf8("a\rb\r\nc\u2028d\u2029e"),
           "a\nb\nc\nd\ne"},
      Case{"trailing line feeds", "a\n\n\n", "a"},
      Case{"every bullet sign", QString::fromUtf8("\t\u25E6\tx\n\u25AA\t\ty\n\t\t\u2219\tz"),
           QString::fromUtf8("\u2022 x\n\u2022 y\n\u2022 z")},
      Case{"numbers with a dot or a parenthesis", "\t1)\ta\n12.\tb", "1. a\n12. b"},
      Case{"digits of other scripts keep their form", QString::fromUtf8("\t\u0663)\tc"),
           QString::fromUtf8("\u0663. c")},
      Case{"no tab after the sign: not a list", QString::fromUtf8("\u2022 x\n1) y"),
           QString::fromUtf8("\u2022 x\n1) y")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AttributedText t = AttributedText::plain(c.in);
    RichTextCore::normalizeLists(t);
    EXPECT_EQ(t.text, c.out);
    EXPECT_EQ(t.formats.size(), static_cast<std::size_t>(t.text.size()));
  }
  // A rewritten span keeps the format of its first character.
  AttributedText t = AttributedText::plain("\t1)\tab\r\n");
  t.setProperty(0, 4, RichTextCore::keyOf("bold"), true);
  RichTextCore::normalizeLists(t);
  EXPECT_EQ(t.text, "1. ab");
  EXPECT_TRUE(t.formats[0].hasProperty(RichTextCore::keyOf("bold")));
  EXPECT_TRUE(t.formats[2].hasProperty(RichTextCore::keyOf("bold")));
  EXPECT_FALSE(t.formats[3].hasProperty(RichTextCore::keyOf("bold")));
}

TEST(RichTextPaste, PastedHtmlLoadsNoResource) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  const QString base = QString("http://127.0.0.1:%1/").arg(server.serverPort());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::red);
  const QString file = dir.filePath("pic.png");
  ASSERT_TRUE(image.save(file));
  const QString html = "<html><head><link rel=\"stylesheet\" href=\"" + base +
                       "s.css\"></head><body><p>a<img src=\"" + base + "i.png\">b" +
                       "<img src=\"file://" + file + "\"><img src=\"" + file +
                       "\"></p><div style=\"background-image:url(" + base +
                       "bg.png)\">c</div><table background=\"" + base +
                       "t.png\"><tr><td>d</td></tr></table></body></html>";
  const QString text = pasted(html).text;
  EXPECT_TRUE(text.startsWith("ab\nc")) << text.toStdString();
  EXPECT_TRUE(text.contains(u'd'));
  for (const QChar c : text) {
    EXPECT_TRUE(c != QChar::ObjectReplacementCharacter && c.unicode() != 0xFDD0 &&
                c.unicode() != 0xFDD1);
  }
  EXPECT_FALSE(server.waitForNewConnection(300));
}

TEST(RichTextPaste, InsertReplacesTheSelection) {
  EditorFixture f({"hello world", {entity("italic", 0, 11)}}, {6, 5});
  AttributedText t = AttributedText::plain("there");
  t.setProperty(0, 2, RichTextCore::keyOf("bold"), true);
  f.core.insert(t);
  EXPECT_EQ(f.last, (RichTextValue{"hello there", {entity("bold", 6, 2), entity("italic", 0, 6)}}));
  EXPECT_EQ(f.surface->selectedRange(), (TextRange{11, 0}));
}

}  // namespace
}  // namespace kandro::text::editor
