/*
 * Keeps one malloc-family buffer per thread for reuse between images; the release call gives
 * memory back only when capacity exceeds 16 MiB.
 */
#include "platform/classlib/encoded_image.h"

#include <cstdlib>

namespace velto {

TEncodedImage::~TEncodedImage() { std::free(Data); }

TEncodedImage& ThreadEncodedImage() {
  thread_local TEncodedImage image;
  return image;
}

void ReleaseLargeEncodedImage() {
  TEncodedImage& image = ThreadEncodedImage();
  if (image.Capacity <= 16 * 1024 * 1024) return;
  std::free(image.Data);
  image.Data = nullptr;
  image.Capacity = image.Size = 0;
}

}  // namespace velto
