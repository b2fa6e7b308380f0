#include "app/people/profiles/picture_prep_queue.h"

namespace kandro::profile {

PicturePrepQueue::PicturePrepQueue(QObject* parent) : QObject(parent) {
  pool_.setMaxThreadCount(1);
}

PicturePrepQueue::~PicturePrepQueue() {
  pool_.clear();
  pool_.waitForDone();
}

}  // namespace kandro::profile
