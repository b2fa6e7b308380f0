#include "app/state/group_typing_source.h"

namespace kandro::state {

GroupTypingSource::~GroupTypingSource() = default;

}  // namespace kandro::state
