// The exported surface: the list in exports.txt, the functions kandro.h
// declares, and the default-visibility global symbols of the static library
// must be the same set, so the library exports nothing an app could call by
// mistake.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> exportList() {
  std::ifstream in(KANDRO_MOBILE_EXPORTS);
  std::set<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') out.insert(line);
  }
  return out;
}

std::set<std::string> headerFunctions() {
  std::ifstream in(KANDRO_MOBILE_HEADER);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  std::set<std::string> out;
  // Each declaration: KANDRO_EXPORT <result type> Kandro_<name>(...);
  for (size_t at = s.find("KANDRO_EXPORT "); at != std::string::npos;
       at = s.find("KANDRO_EXPORT ", at + 1)) {
    const size_t name = s.find("Kandro_", at);
    const size_t paren = s.find('(', at);
    if (name == std::string::npos || paren == std::string::npos || name > paren) continue;
    size_t end = name;
    while (end < paren && (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '_')) {
      ++end;
    }
    out.insert(s.substr(name, end - name));
  }
  return out;
}

std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
  EXPECT_TRUE(p);
  std::string out;
  std::array<char, 4096> buf;
  while (p && fgets(buf.data(), buf.size(), p.get())) out += buf.data();
  return out;
}

TEST(ExportList, MatchesTheHeader) {
  const auto listed = exportList();
  // The whole surface the app is built against: a function dropped or added
  // by mistake changes the count.
  EXPECT_EQ(listed.size(), 224u);
  EXPECT_EQ(listed, headerFunctions());
}

TEST(ExportList, MatchesTheLibrarySymbols) {
  // Defined, global, unmangled code symbols: the C-callable surface.
  std::set<std::string> cSymbols;
  std::istringstream nm(run(std::string(KANDRO_NM) + " -g --defined-only " KANDRO_MOBILE_LIB));
  std::string line;
  while (std::getline(nm, line)) {
    std::istringstream fields(line);
    std::string addr, type, name;
    if (!(fields >> addr >> type >> name)) continue;
    if (type == "T" && name.rfind("_Z", 0) != 0) cSymbols.insert(name);
  }
  EXPECT_EQ(cSymbols, exportList());

  // Every other strong global definition is hidden from a shared link.
  std::istringstream elf(run("readelf -sW " KANDRO_MOBILE_LIB));
  std::set<std::string> visible;
  while (std::getline(elf, line)) {
    std::istringstream fields(line);
    std::string num, value, size, type, bind, vis, ndx, name;
    if (!(fields >> num >> value >> size >> type >> bind >> vis >> ndx >> name)) continue;
    if (bind == "GLOBAL" && vis == "DEFAULT" && ndx != "UND" && type != "NOTYPE") {
      visible.insert(name);
    }
  }
  EXPECT_EQ(visible, exportList());
}

}  // namespace
