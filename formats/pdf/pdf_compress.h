// The compression of a PDF stream's bytes: what /FlateDecode undoes. One function, so that the
// compressor behind it can change without its callers noticing.
#pragma once

#include <string>
#include <string_view>

namespace velto {

// Bytes as a zlib stream, which a reader's /FlateDecode filter gives back unchanged. Raises
// Exception when the compressor fails (it has no memory).
std::string FlateEncode(std::string_view Bytes);

}  // namespace velto
