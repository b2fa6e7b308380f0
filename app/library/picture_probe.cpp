#include "app/library/picture_probe.h"

#include "app/library/animated_image_view.h"

namespace kandro::library {

void PictureProbe::setData(const QByteArray& data) {
  if (data == data_) return;
  data_ = data;
  emit changed();
}

bool PictureProbe::isGIF() const { return library::isGIF(data_); }

bool PictureProbe::isPNG() const { return data_.startsWith("\x89PNG"); }

}  // namespace kandro::library
