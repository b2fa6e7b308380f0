#include "app/root/opened_group_link.h"

#include <utility>

namespace kandro::root {

void OpenedGroupLink::open(const QString& link) {
  held_ = link;
  emit opened();
}

std::optional<QString> OpenedGroupLink::take() { return std::exchange(held_, std::nullopt); }

}  // namespace kandro::root
