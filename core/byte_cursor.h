// Building a piece of output in place: room is made at the end of a string once, the pieces are
// written into it through a cursor, and the string is then cut back to what was written. This
// saves the length and capacity checks of one append per piece on the writers' per-run paths.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/classlib/number_format.h"

namespace velto {

class TByteCursor {
 public:
  // Makes room for at most Room bytes at the end of Out, which must not change until Close.
  TByteCursor(std::string& Out, std::size_t Room) : Out(Out), Start(Out.size()) {
    Out.resize(Start + Room);
    P = Out.data() + Start;
  }
  TByteCursor(const TByteCursor&) = delete;
  TByteCursor& operator=(const TByteCursor&) = delete;

  void Put(std::string_view S) {
    if (!S.empty()) std::memcpy(P, S.data(), S.size());
    P += S.size();
  }
  void Put(char C) { *P++ = C; }
  // A number as AppendInt writes it; takes at most MaxIntChars of the room.
  void Int(std::int64_t V) { P = PutInt(P, V); }
  // The low byte of V.
  void Byte(std::int32_t V) { *P++ = static_cast<char>(static_cast<unsigned char>(V)); }
  // A 16-bit field of a binary record, low byte first: the low byte of V, then the low byte of
  // V / 256 (truncated toward zero), so 0 to 65535 give their little-endian form.
  void Word(std::int32_t V) {
    Byte(V);
    Byte(V / 256);
  }

  // Cuts Out back to the end of what was written.
  void Close() { Out.resize(static_cast<std::size_t>(P - Out.data())); }

 private:
  std::string& Out;
  std::size_t Start;
  char* P;
};

}  // namespace velto
