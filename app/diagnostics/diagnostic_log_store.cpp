#include "app/diagnostics/diagnostic_log_store.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "app/client/app_paths.h"

namespace kandro::diagnostics {

DiagnosticLogStore::DiagnosticLogStore(std::filesystem::path folder, bool enabled,
                                       std::uintmax_t maxFileBytes)
    : folder_(std::move(folder)), enabled_(enabled), maxFileBytes_(maxFileBytes) {}

DiagnosticLogStore& DiagnosticLogStore::shared() {
  static DiagnosticLogStore* store = [] {
    const bool enabled = app::openUserSettings()->value(kDiagnosticLogEnabledKey, true).toBool();
    const auto folder = std::filesystem::path(app::appDataFolder().toStdString()) / "logs";
    // Never destroyed: lines may still be logged while the process exits.
    return new DiagnosticLogStore(folder, enabled);
  }();
  return *store;
}

void DiagnosticLogStore::setEnabled(bool on) {
  enabled_.store(on);
  app::openUserSettings()->setValue(kDiagnosticLogEnabledKey, on);
}

void DiagnosticLogStore::write(const std::string& line) {
  if (!enabled_.load()) {
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  const auto size = std::filesystem::file_size(currentFile(), ec);
  if (!ec && size >= maxFileBytes_) {
    std::filesystem::rename(currentFile(), olderFile(), ec);
  }
  std::ofstream out(currentFile(), std::ios::binary | std::ios::app);
  out << line << '\n';
}

std::string DiagnosticLogStore::readAll() const {
  std::string all;
  for (const auto& file : {olderFile(), currentFile()}) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      continue;
    }
    all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return all;
}

}  // namespace kandro::diagnostics
