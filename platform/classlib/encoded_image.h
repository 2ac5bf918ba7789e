// The bytes of an image an encoder (JPEG, PNG) has just compressed, kept per thread from image to
// image, so that a run of pages of one size grows the buffer once.
#pragma once

#include <cstddef>

namespace velto {

struct TEncodedImage {
  unsigned char* Data = nullptr;
  std::size_t Capacity = 0;
  std::size_t Size = 0;
  TEncodedImage() = default;
  TEncodedImage(const TEncodedImage&) = delete;
  TEncodedImage& operator=(const TEncodedImage&) = delete;
  ~TEncodedImage();
};

// The calling thread's buffer.
TEncodedImage& ThreadEncodedImage();

// Gives back the calling thread's buffer of an unusually large image once its bytes have been used.
void ReleaseLargeEncodedImage();

}  // namespace velto
