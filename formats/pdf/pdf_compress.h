// The compression of a PDF stream's bytes: what /FlateDecode undoes. One function, so that the
// compressor behind it can change without its callers noticing.
#pragma once

#include <string>
#include <string_view>

namespace velto {

// The level the writer compresses with (libdeflate's scale, 1 to 12): measured on the ledger, the
// level past which the files hardly shrink while the time keeps growing.
inline constexpr int DefaultFlateLevel = 6;

// Bytes as a zlib stream, which a reader's /FlateDecode filter gives back unchanged. The same bytes
// and level give the same stream on every thread. Raises Exception when the compressor fails (it
// has no memory).
std::string FlateEncode(std::string_view Bytes, int Level = DefaultFlateLevel);

}  // namespace velto
