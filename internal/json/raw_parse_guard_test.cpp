// Every JSON document from outside the process goes through the bounded
// reader of this folder. This test reads the source tree and names each line
// of production code that parses JSON (or CBOR, MessagePack, BSON, UBJSON)
// with a library directly. Tests, fixtures and benchmarks may parse what they
// made themselves; the reader itself is the one place that calls the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kandro::json {
namespace {

namespace fs = std::filesystem;

// The reader and its Qt side, which checks the limits before Qt parses.
constexpr std::array<std::string_view, 2> kReaders{"internal/json",
                                                   "app/platform/qt_json_reader.cpp"};

// `text` with comments and the insides of string and character literals
// blanked (line breaks kept), so that a call named in a comment or a string
// does not count. The quotes themselves stay, so that a literal's suffix
// (`"..."_json`) is still seen.
std::string codeOnly(std::string_view text) {
  std::string out(text);
  auto blank = [&](size_t from, size_t to) {
    for (size_t k = from; k < to && k < out.size(); ++k) {
      if (out[k] != '\n') out[k] = ' ';
    }
  };
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 2, "//") == 0) {
      const size_t end = std::min(text.find('\n', i), text.size());
      blank(i, end);
      i = end;
    } else if (text.compare(i, 2, "/*") == 0) {
      const size_t close = text.find("*/", i + 2);
      const size_t end = close == std::string_view::npos ? text.size() : close + 2;
      blank(i, end);
      i = end;
    } else if (text.compare(i, 2, "R\"") == 0 && (i == 0 || !std::isalnum(text[i - 1]))) {
      const size_t open = text.find('(', i + 2);
      if (open == std::string_view::npos) break;
      const std::string closing = ")" + std::string(text.substr(i + 2, open - i - 2)) + "\"";
      const size_t close = text.find(closing, open);
      const size_t end = close == std::string_view::npos ? text.size() : close + closing.size();
      blank(i + 2, end - 1);
      i = end;
    } else if (text[i] == '"' || (text[i] == '\'' && (i == 0 || !std::isxdigit(text[i - 1])))) {
      // A digit separator (1'000) is not a character literal.
      const char quote = text[i];
      size_t j = i + 1;
      while (j < text.size() && text[j] != quote && text[j] != '\n') j += text[j] == '\\' ? 2 : 1;
      blank(i + 1, j);
      i = j + 1;
    } else {
      ++i;
    }
  }
  return out;
}

// A call into a JSON library's own reader. A `json::parse` or `json::accept`
// is ours only when written out as `kandro::json::`.
const std::regex& rawParse() {
  static const std::regex re(R"((\b\w*[Jj]son::(parse|accept|sax_parse)\s*\()|(\bsax_parse\s*\()|)"
                             R"((\bQJsonDocument::fromJson\s*\()|(\bQCborValue::fromCbor\s*\()|)"
                             R"((\bfrom_(cbor|msgpack|bson|ubjson|bjdata)\s*\()|("_json\b))");
  return re;
}

// Text every match of `rawParse()` holds: only lines with one of these go
// through the expression, which keeps the scan of the tree quick in the
// sanitizer builds too.
constexpr std::array<std::string_view, 6> kNeedles{"::parse", "::accept", "sax_parse",
                                                   "::from",  "from_",    "_json"};

// The lines (from 1) of `source` that call a JSON library's reader directly.
std::vector<size_t> rawParseLines(std::string_view source) {
  const std::string code = codeOnly(source);
  std::vector<size_t> lines;
  size_t number = 0;
  for (size_t start = 0; start <= code.size();) {
    const size_t end = std::min(code.find('\n', start), code.size());
    const std::string line = code.substr(start, end - start);
    ++number;
    start = end + 1;
    if (std::none_of(kNeedles.begin(), kNeedles.end(),
                     [&](std::string_view n) { return line.find(n) != std::string::npos; })) {
      continue;
    }
    for (auto it = std::sregex_iterator(line.begin(), line.end(), rawParse());
         it != std::sregex_iterator(); ++it) {
      if (std::string_view(line)
              .substr(0, static_cast<size_t>(it->position()))
              .ends_with("kandro::")) {
        continue;
      }
      lines.push_back(number);
      break;
    }
  }
  return lines;
}

bool isSource(const fs::path& p) {
  static const std::array<std::string_view, 6> kExtensions{".cpp", ".h",   ".hpp",
                                                           ".cc",  ".cxx", ".mm"};
  const std::string ext = p.extension().string();
  return std::find(kExtensions.begin(), kExtensions.end(), ext) != kExtensions.end();
}

// Tests (`*_test.cpp`) and their fixtures and helpers (`*_fixture.h`, any
// name holding "test") parse documents they wrote themselves.
bool isTestCode(const fs::path& p) {
  const std::string name = p.filename().string();
  return name.find("test") != std::string::npos || name.ends_with("_fixture.h");
}

// The source root's files that the rule covers.
std::vector<fs::path> productionSources(const fs::path& root) {
  std::vector<fs::path> out;
  for (const auto& top : fs::directory_iterator(root)) {
    const std::string name = top.path().filename().string();
    if (!top.is_directory() || name.starts_with(".") || name.starts_with("build") ||
        name == "bench") {
      continue;
    }
    for (auto it = fs::recursive_directory_iterator(top.path());
         it != fs::recursive_directory_iterator(); ++it) {
      const fs::path rel = fs::relative(it->path(), root);
      if (std::find(kReaders.begin(), kReaders.end(), rel.generic_string()) != kReaders.end()) {
        if (it->is_directory()) it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file() && isSource(it->path()) && !isTestCode(it->path())) {
        out.push_back(it->path());
      }
    }
  }
  return out;
}

TEST(RawParseGuard, FindsDirectCallsAndOnlyThose) {
  struct Case {
    const char* name;
    std::string source;
    std::vector<size_t> lines;
  };
  const std::array cases{
      Case{"nlohmann", "auto j = nlohmann::json::parse(text);", {1}},
      Case{"an alias", "int a;\njson j = json::parse(t, nullptr, false);", {2}},
      Case{"ordered, accept, sax",
           "ordered_json::parse(t);\njson::accept(t);\nsax_parse(t, &s);",
           {1, 2, 3}},
      Case{"a template parameter", "return Json::parse(text);", {1}},
      Case{"Qt and binary formats",
           "QJsonDocument::fromJson(b);\njson::from_cbor(v);\njson::from_msgpack(v);",
           {1, 2, 3}},
      Case{"a literal", "auto j = R\"({\"a\":1})\"_json;\nauto k = \"{}\"_json;", {1, 2}},
      Case{"the reader", "auto j = kandro::json::parse(t);\nkandro::json::accept(t);", {}},
      Case{"comments and strings",
           "// json::parse(t)\n/* json::parse(t)\n*/ log(\"json::parse(\");\n"
           "auto s = R\"x(json::parse(t))x\";",
           {}},
      Case{"after a digit separator", "int n = 1'000; json::parse(t);", {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rawParseLines(c.source), c.lines);
  }
}

TEST(RawParseGuard, ProductionCodeParsesJsonOnlyThroughTheReader) {
  const fs::path root = KANDRO_SOURCE_ROOT;
  const std::vector<fs::path> files = productionSources(root);
  // The scan reached the tree: the SDK's own sources are among the files.
  ASSERT_NE(std::find(files.begin(), files.end(), root / "pkg/frame/json_record.cpp"), files.end());
  std::vector<std::string> found;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    for (size_t line : rawParseLines(text.str())) {
      found.push_back(fs::relative(file, root).string() + ":" + std::to_string(line));
    }
  }
  std::sort(found.begin(), found.end());
  std::string list;
  for (const auto& f : found) list += "\n  " + f;
  EXPECT_TRUE(found.empty())
      << "parse outside JSON with kandro::json (internal/json/json_reader.h),"
         " written out as kandro::json::, instead of a library's reader:"
      << list;
}

}  // namespace
}  // namespace kandro::json
