// Building a piece of output in place: room is made at the end of a string once, the pieces are
// written into it through a cursor, and the string is then cut back to what was written. This
// saves the length and capacity checks of one append per piece on the writers' per-run paths.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "core/number_format.h"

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

  // Cuts Out back to the end of what was written.
  void Close() { Out.resize(static_cast<std::size_t>(P - Out.data())); }

 private:
  std::string& Out;
  std::size_t Start;
  char* P;
};

}  // namespace velto
