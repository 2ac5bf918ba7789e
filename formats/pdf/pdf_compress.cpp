#include "formats/pdf/pdf_compress.h"

#include <libdeflate.h>

#include <memory>

#include <velto/exceptions.h>

namespace velto {

namespace {
struct TFreeCompressor {
  void operator()(libdeflate_compressor* C) const { libdeflate_free_compressor(C); }
};
using TCompressor = std::unique_ptr<libdeflate_compressor, TFreeCompressor>;

// A compressor serves one thread at a time: each thread keeps its own, made for the level it was
// last asked for, so that a job's many streams do not allocate one each.
libdeflate_compressor* CompressorFor(int Level) {
  thread_local TCompressor compressor;
  thread_local int level = 0;
  if (!compressor || level != Level) {
    compressor.reset(libdeflate_alloc_compressor(Level));
    level = compressor ? Level : 0;
    if (!compressor)
      throw Exception("libdeflate cannot start compressing at level " + std::to_string(Level) +
                      " (levels 1 to 12; or no memory)");
  }
  return compressor.get();
}
}  // namespace

std::string FlateEncode(std::string_view Bytes, int Level) {
  libdeflate_compressor* c = CompressorFor(Level);
  std::string out(libdeflate_zlib_compress_bound(c, Bytes.size()), '\0');
  const std::size_t size = libdeflate_zlib_compress(c, Bytes.data(), Bytes.size(), out.data(), out.size());
  // The bound leaves room for the whole stream, so a result of nothing is a failure.
  if (size == 0) throw Exception("libdeflate failed to compress " + std::to_string(Bytes.size()) + " bytes");
  out.resize(size);
  return out;
}

}  // namespace velto
