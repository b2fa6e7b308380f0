#include "share-extension/share_sheet.h"

#include <QVariantMap>

namespace kandro::share {

ShareSheet::ShareSheet(std::vector<ShareOutbox::Target> targets, QObject* parent)
    : QObject(parent), targets_(std::move(targets)) {}

void ShareSheet::setSearch(const QString& search) {
  if (search == search_) return;
  search_ = search;
  emit searchChanged();
}

QVariantList ShareSheet::filtered() const {
  QVariantList rows;
  for (const ShareOutbox::Target& target : targets_) {
    // Spaces are not trimmed: a search of one space finds titles with one.
    if (!search_.isEmpty() && !target.title.contains(search_, Qt::CaseInsensitive)) continue;
    rows.push_back(QVariantMap{{"peerId", target.peerId}, {"title", target.title}});
  }
  return rows;
}

void ShareSheet::pick(const QString& peerId) {
  if (sending_) return;
  sending_ = true;
  emit sendingChanged();
  emit picked(peerId);
}

void ShareSheet::cancel() { emit cancelled(); }

void ShareSheet::fail(const QString& why) {
  if (why == failure_) return;
  failure_ = why;
  emit failureChanged();
}

}  // namespace kandro::share
