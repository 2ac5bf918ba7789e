#include "formats/pdf/pdf_compress.h"

#include <zlib.h>

#include <algorithm>

#include <velto/exceptions.h>

namespace velto {

std::string FlateEncode(std::string_view Bytes) {
  z_stream z{};
  // The default level: a picture is compressed once a job however many pages show it.
  if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK)
    throw Exception("zlib cannot start compressing a picture");
  std::string out(deflateBound(&z, static_cast<uLong>(Bytes.size())), '\0');
  // zlib counts its buffers in 32 bits: the bytes go in pieces of at most 1 GiB.
  constexpr std::size_t piece = std::size_t{1} << 30;
  std::size_t in = 0, done = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    const std::size_t take = std::min(Bytes.size() - in, piece);
    const std::size_t room = std::min(out.size() - done, piece);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Bytes.data() + in));
    z.avail_in = static_cast<uInt>(take);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + done);
    z.avail_out = static_cast<uInt>(room);
    status = deflate(&z, in + take == Bytes.size() ? Z_FINISH : Z_NO_FLUSH);
    in += take - z.avail_in;
    done += room - z.avail_out;
  }
  deflateEnd(&z);
  // deflateBound leaves room for the whole stream, so anything but its end is a failure.
  if (status != Z_STREAM_END)
    throw Exception("zlib failed to compress a picture (status " + std::to_string(status) + ")");
  out.resize(done);
  return out;
}

}  // namespace velto
