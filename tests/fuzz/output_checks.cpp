/*
 * Reads the files an export job wrote and returns, in words, the first thing wrong with them, or
 * an empty string when nothing is found. CheckExport is the way in: it reads each file, hands the
 * bytes to the checker of its format, and stops at the first complaint. The worksheet and workbook
 * checkers also collect the cell texts they pass, while web pages and RTF documents are kept as
 * raw bytes. The second half turns the UTF-8 run texts into the bytes each of these formats should
 * hold, and CheckExport then searches the output for them. The structure checks accept what these
 * writers produce rather than everything a format allows, so a new record, element or attribute
 * form in a writer needs its counterpart here.
 */
#include "output_checks.h"

#include <expat.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "platform/classlib/codepage.h"
#include "workbook_parts.h"
#include <velto/picture.h>

namespace velto::fuzz {

namespace {

std::string At(std::size_t Offset) { return " at byte " + std::to_string(Offset); }

// Goes from the highest byte down, so the bytes 09 04 read with Width 2 give 0x0409. Nothing is
// checked against the end of Bytes, so the caller must know that At + Width lies inside. Width may
// be at most 4, the size of the result. In this function and in Be the parameter At hides the
// function At above.
std::uint32_t Le(std::string_view Bytes, std::size_t At, int Width) {
  std::uint32_t v = 0;
  for (int i = Width - 1; i >= 0; --i)
    v = v << 8 | static_cast<unsigned char>(Bytes[At + static_cast<std::size_t>(i)]);
  return v;
}

// The same contract as Le with the first byte highest: 00 00 00 0D gives 13. PNG chunks, JPEG
// segments and the entries of a cross-reference stream are read with it.
std::uint32_t Be(std::string_view Bytes, std::size_t At, int Width) {
  std::uint32_t v = 0;
  for (int i = 0; i < Width; ++i)
    v = v << 8 | static_cast<unsigned char>(Bytes[At + static_cast<std::size_t>(i)]);
  return v;
}

// Makes file bytes fit for a message: at most 80 of them, with everything outside printable ASCII
// as \xHH, so a line feed shows as \x0A. Quotes and backslashes pass unchanged, so the result is
// meant for reading and not for parsing back. The result holds at least its two quotes, which lets
// MissingText report even an empty text as a non-empty string.
std::string Quoted(std::string_view Text) {
  std::string s = "\"";
  // The loop variable has to be unsigned: with a signed char a byte above 127 would be negative,
  // and c >> 4 would index outside the hex digits.
  for (unsigned char c : Text.substr(0, 80)) {
    if (c >= 0x20 && c < 0x7F) {
      s += static_cast<char>(c);
    } else {
      static constexpr char hex[] = "0123456789ABCDEF";
      s += "\\x";
      s += hex[c >> 4];
      s += hex[c & 15];
    }
  }
  return s + (Text.size() > 80 ? "...\"" : "\"");
}

// The code points of UTF-8 Text, which the recording reader has checked.
std::u32string CodePoints(std::string_view Text) {
  std::u32string out;
  // The loop has no step of its own: NextCodePoint takes i by reference and moves it past the code
  // point it returns.
  for (std::size_t i = 0; i < Text.size();) out += NextCodePoint(Text, i);
  return out;
}

// What a format that holds Windows-1252 makes of code point C: its byte, "?" for NUL and the C1
// controls (which no format shows), or -1 when Windows-1252 has no such character.
int Cp1252Byte(char32_t C) {
  // The test is on the code point, not on the resulting byte. The euro sign is U+20AC, passes this
  // line and gets byte 0x80 from the lookup, while the control U+0080 becomes "?".
  if (C == 0 || (C >= 0x80 && C < 0xA0)) return '?';
  return UnicodeToCp1252(C);
}

// ---- PDF ----

bool IsPDFWhite(char C) { return C == ' ' || C == '\r' || C == '\n' || C == '\t' || C == '\f' || C == '\0'; }
// strchr also finds the terminating zero of its string, so without the second test a NUL byte
// would count as a delimiter.
bool IsPDFDelimiter(char C) { return std::strchr("()<>[]{}/%", C) != nullptr && C != '\0'; }

// A PDF token reader for the objects' bodies: names, numbers, keywords, strings (literal with
// nesting and escapes, hexadecimal) and the dictionary and array brackets.
class TPDFLexer {
 public:
  // A lexer is just a view and a position, so copying one is a cheap way to look ahead: CheckPDF
  // copies it, reads on in the copy, and assigns the copy back when it wants to keep what was
  // read. A start at or beyond the end gives empty tokens.
  TPDFLexer(std::string_view File, std::size_t At) : F(File), P(At) {}
  std::size_t Pos() const { return P; }
  void SkipWhite() {
    while (P < F.size()) {
      if (IsPDFWhite(F[P])) {
        ++P;
      } else if (F[P] == '%') {
        while (P < F.size() && F[P] != '\r' && F[P] != '\n') ++P;
      } else {
        break;
      }
    }
  }
  // The next token, or empty at the end or at a broken string (Error then says so).
  std::string_view Next(std::string& Error) {
    SkipWhite();
    if (P >= F.size()) return {};
    const std::size_t start = P;
    const char c = F[P];
    if (c == '(') {
      // P still stands on the opening parenthesis, so the first turn raises depth to 1 and the
      // string ends when it is back at 0. A backslash skips the character after it, so escaped
      // parentheses do not count: in (a(b)\)) the depth goes 1, 2, 1, passes over the escaped one,
      // and reaches 0 at the last character.
      int depth = 0;
      for (; P < F.size(); ++P) {
        if (F[P] == '\\') {
          ++P;
        } else if (F[P] == '(') {
          ++depth;
        } else if (F[P] == ')' && --depth == 0) {
          ++P;
          return F.substr(start, P - start);
        }
      }
      Error = "a string that does not end" + At(start);
      return {};
    }
    if (c == '<' || c == '>') {
      // Doubled brackets are tried first, since "<" alone opens a hexadecimal string. In "<41>>>"
      // the string takes the first ">" and the remaining two come out as the end of the
      // dictionary.
      if (P + 1 < F.size() && F[P + 1] == c) {
        P += 2;
        return F.substr(start, 2);
      }
      if (c == '>') {
        Error = "a lone \">\"" + At(start);
        return {};
      }
      const std::size_t end = F.find('>', P);
      if (end == std::string_view::npos) {
        Error = "a hexadecimal string that does not end" + At(start);
        return {};
      }
      P = end + 1;
      return F.substr(start, P - start);
    }
    if (c == '[' || c == ']' || c == '{' || c == '}') return F.substr(P++, 1);
    // Taking the first character without a test guarantees that the position moves on each such
    // call. It is also needed for names, as their slash is itself a delimiter: "/Type/XRef" gives
    // "/Type" and then "/XRef".
    ++P;  // a name's slash, or the first character of a number or keyword
    while (P < F.size() && !IsPDFWhite(F[P]) && !IsPDFDelimiter(F[P])) ++P;
    return F.substr(start, P - start);
  }

 private:
  // Tokens are views into these bytes and not copies, so whatever holds the file or the inflated
  // body must outlive the tokens taken from it.
  std::string_view F;
  std::size_t P;
};

// An empty token, which is how the lexer reports the end, is not a number here, and neither is one
// with a sign or a decimal point. One test thus covers a missing value, a negative one and a wrong
// one.
bool IsDigits(std::string_view S) {
  return !S.empty() && std::all_of(S.begin(), S.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Checks nothing itself: an empty text gives 0, and a character other than a digit gives a
// meaningless value, so the token should have passed IsDigits.
std::int64_t Number(std::string_view S) {
  std::int64_t v = 0;
  for (char c : S) v = v * 10 + (c - '0');
  return v;
}

// The two bytes that end a cross-reference entry: CR LF, space CR or space LF.
bool IsWhiteEnd(std::string_view S) { return S == "\r\n" || S == " \r" || S == " \n"; }

// The end of line after "stream": CR LF or LF.
std::size_t AfterEOL(std::string_view F, std::size_t At) {
  // CR LF is tried before LF so that both bytes are passed over. A lone CR gives npos, which the
  // callers turn into an error.
  if (F.substr(At, 2) == "\r\n") return At + 2;
  if (F.substr(At, 1) == "\n") return At + 1;
  return std::string_view::npos;
}

// The bytes a zlib stream inflates to, or an error.
bool InflateAll(std::string_view In, std::string& Out, std::string& Error) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    Error = "zlib has no memory";
    return false;
  }
  // zlib declares its input pointer without const, but inflate does not write to the input, so
  // casting the const away is harmless.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.data()));
  z.avail_in = static_cast<uInt>(In.size());
  char buffer[16384];
  int status = Z_OK;
  // Each turn offers zlib an empty buffer and keeps the part it filled. The loop goes on while
  // inflate reports progress and ends at the stream's end or at an error. Input that is cut short
  // runs out without reaching Z_STREAM_END, so the test after the loop refuses it, although Out by
  // then holds whatever could be inflated.
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    Out.append(buffer, sizeof buffer - z.avail_out);
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END) {
    Error = "a stream that does not inflate (zlib status " + std::to_string(status) + ")";
    return false;
  }
  return true;
}

// A stream object at Offset, written as ours are ("N 0 obj", a dictionary with a direct /Length,
// "stream", the bytes): its dictionary's tokens and its data, inflated when it says /FlateDecode
// and Decode is set (an encrypted file's streams are ciphertext).
bool ReadStreamObject(std::string_view F, std::size_t Offset, std::vector<std::string_view>& Dictionary,
                      std::string& Data, std::string& Error, bool Decode = true) {
  TPDFLexer lex(F, Offset);
  // The three calls run from left to right, as the declarators of one declaration do, so they read
  // the object number, the generation and the keyword of "12 0 obj" in file order.
  const std::string_view n = lex.Next(Error), g = lex.Next(Error), obj = lex.Next(Error);
  if (!IsDigits(n) || !IsDigits(g) || obj != "obj" || lex.Next(Error) != "<<") {
    Error = "no stream object" + At(Offset);
    return false;
  }
  std::int64_t length = -1;
  bool flate = false;
  // The opening "<<" has already been read, so counting starts at 1. The tokens go into one flat
  // list with the brackets of inner dictionaries among them. The outer ">>" leaves the loop before
  // it is stored, so the list holds what stands between the outer brackets.
  for (int depth = 1; depth > 0;) {
    const std::string_view t = lex.Next(Error);
    if (t.empty()) {
      Error = "a dictionary that does not end" + At(Offset);
      return false;
    }
    if (t == "<<") ++depth;
    if (t == ">>") --depth;
    if (depth == 0) break;
    Dictionary.push_back(t);
    if (t == "/Length") {
      const std::string_view v = lex.Next(Error);
      if (!IsDigits(v)) {
        Error = "a /Length that is no number" + At(lex.Pos());
        return false;
      }
      length = Number(v);
      Dictionary.push_back(v);
    }
    if (t == "/FlateDecode") flate = true;
  }
  if (lex.Next(Error) != "stream" || length < 0) {
    Error = "no stream with a /Length" + At(Offset);
    return false;
  }
  // The token just read was "stream", so the keyword begins six characters before the lexer's
  // position, and the data begins after the end of line that follows it. The lexer must not look
  // for that place itself, as it would skip data bytes that look like white space.
  const std::size_t data = AfterEOL(F, F.find("stream", lex.Pos() - 6) + 6);
  if (data == std::string_view::npos || data + static_cast<std::size_t>(length) > F.size()) {
    Error = "a stream beyond the file" + At(Offset);
    return false;
  }
  const std::string_view raw = F.substr(data, static_cast<std::size_t>(length));
  if (!flate || !Decode) {
    Data.assign(raw);
    return true;
  }
  return InflateAll(raw, Data, Error);
}

// The integer after Key in Dictionary, or -1.
std::int64_t IntEntry(const std::vector<std::string_view>& Dictionary, std::string_view Key) {
  // Stops one short of the end because a key needs a value after it. A key whose next token is not
  // a plain number is passed over, so the caller sees -1 for a missing entry and for an unusable
  // one alike. With the tokens /N 3 /First 20, asking for /First gives 20.
  for (std::size_t i = 0; i + 1 < Dictionary.size(); ++i)
    if (Dictionary[i] == Key && IsDigits(Dictionary[i + 1])) return Number(Dictionary[i + 1]);
  return -1;
}

// A file whose table is a cross-reference stream at Xref: every entry in use goes into Offsets,
// and each object kept in an object stream must be listed there under its index.
std::string CheckXRefStream(std::string_view F, std::size_t Xref, std::map<std::int64_t, std::size_t>& Offsets,
                            std::int64_t& Size) {
  std::string error, data;
  std::vector<std::string_view> dict;
  if (!ReadStreamObject(F, Xref, dict, data, error)) return "the cross-reference stream: " + error;
  if (std::find(dict.begin(), dict.end(), "/XRef") == dict.end())
    return "a cross-reference offset points at neither \"xref\" nor a /Type /XRef stream" + At(Xref);
  // CheckPDF stops after a cross-reference stream and does not follow older sections from it, so a
  // /Prev here would leave entries unchecked.
  if (std::find(dict.begin(), dict.end(), "/Prev") != dict.end()) return "a cross-reference stream with /Prev";
  if (std::find(dict.begin(), dict.end(), "/ID") == dict.end()) return "a cross-reference stream without /ID";
  Size = IntEntry(dict, "/Size");
  if (Size < 1) return "a cross-reference stream without /Size";
  int w[3] = {-1, -1, -1};
  for (std::size_t i = 0; i + 4 < dict.size(); ++i)
    if (dict[i] == "/W" && dict[i + 1] == "[")
      for (int k = 0; k < 3; ++k) w[k] = IsDigits(dict[i + 2 + k]) ? static_cast<int>(Number(dict[i + 2 + k])) : -1;
  // These widths also keep the reads below in range: Be fills 32 bits, so a field may have at most
  // four bytes. A /W that is missing or holds something other than numbers has left -1 here and is
  // refused too.
  if (w[0] != 1 || w[1] < 1 || w[1] > 4 || w[2] < 1 || w[2] > 2) return "a /W the writer does not use";
  // Entries have a fixed width and start at object 0 without gaps, so an object's place is its
  // number times the width. With a /W of [1 4 2] an entry takes 7 bytes, the entry of object 12
  // starts at byte 84, and a /Size of 20 calls for exactly 140 bytes.
  const std::size_t width = static_cast<std::size_t>(w[0] + w[1] + w[2]);
  if (data.size() != width * static_cast<std::size_t>(Size))
    return "the cross-reference stream holds " + std::to_string(data.size()) + " bytes, not /Size " +
           std::to_string(Size) + " entries of " + std::to_string(width);
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> kept;  // number -> (stream, index)
  for (std::int64_t n = 0; n < Size; ++n) {
    // The first field tells how to read the others. Type 1 has the object's offset in the second
    // field, type 2 has the number of the object stream there and the index within it in the
    // third, and type 0 is a free entry that is recorded nowhere.
    const std::size_t e = static_cast<std::size_t>(n) * width;
    const std::uint32_t type = Be(data, e, 1), f2 = Be(data, e + 1, w[1]), f3 = Be(data, e + 1 + w[1], w[2]);
    if (type == 1) Offsets[n] = f2;
    if (type == 2) kept[n] = {f2, f3};
    if (type > 2 || (n == 0 && type != 0)) return "object " + std::to_string(n) + " has entry type " + std::to_string(type);
  }
  // The stream is an object like the others, so its number, read again from the file, must have an
  // entry that leads back to Xref. The find comes before the use of operator[], which would
  // otherwise insert an entry with offset 0 for a missing number.
  if (Offsets.find(Number(TPDFLexer(F, Xref).Next(error))) == Offsets.end() ||
      Offsets[Number(TPDFLexer(F, Xref).Next(error))] != Xref)
    return "the cross-reference stream has no entry of its own";
  // Each object stream lists, in order, the objects whose entries name it; in an encrypted file
  // only its count can be read without the key.
  const bool encrypted = std::find(dict.begin(), dict.end(), "/Encrypt") != dict.end();
  std::map<std::int64_t, std::vector<std::int64_t>> members;
  for (const auto& [number, place] : kept) {
    auto& list = members[place.first];
    // The list grows to the highest index seen, and places that no entry names hold -1. Objects 5
    // and 6 at the indices 0 and 2 give 5, -1, 6: the stream must then say /N 3, and when its
    // header can be read, the -1 matches no number in it.
    if (list.size() <= static_cast<std::size_t>(place.second)) list.resize(static_cast<std::size_t>(place.second) + 1, -1);
    list[static_cast<std::size_t>(place.second)] = number;
  }
  for (const auto& [stream, list] : members) {
    const std::string id = "object stream " + std::to_string(stream);
    const auto at = Offsets.find(stream);
    if (at == Offsets.end()) return id + " is not in the table";
    std::string body;
    std::vector<std::string_view> d;
    if (!ReadStreamObject(F, at->second, d, body, error, !encrypted)) return id + ": " + error;
    if (std::find(d.begin(), d.end(), "/ObjStm") == d.end()) return id + " is no /Type /ObjStm";
    // The dictionary is plain text even when the stream's data is encrypted, so these two can be
    // read in both cases. In an encrypted file the body is ciphertext, so /First is not compared
    // with its size.
    const std::int64_t count = IntEntry(d, "/N"), first = IntEntry(d, "/First");
    if (count != static_cast<std::int64_t>(list.size()) || first < 0 ||
        (!encrypted && static_cast<std::size_t>(first) > body.size()))
      return id + " holds /N " + std::to_string(count) + " objects, its entries " + std::to_string(list.size());
    if (encrypted) continue;
    // The body opens with pairs of object number and offset, and the offsets count from /First.
    // With /First 10 and a header of "5 0 6 42", object 6 starts at byte 52 of the body.
    TPDFLexer head(body, 0);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string_view n = head.Next(error), off = head.Next(error);
      if (!IsDigits(n) || !IsDigits(off) || Number(n) != list[i] ||
          static_cast<std::size_t>(first + Number(off)) >= body.size())
        return id + " lists object " + std::string(n) + " where its entries put object " + std::to_string(list[i]);
    }
  }
  return {};
}

}  // namespace

std::string CheckPDF(std::string_view F) {
  if (F.substr(0, 5) != "%PDF-") return "no %PDF- header";
  std::size_t end = F.size();
  while (end > 0 && (F[end - 1] == '\r' || F[end - 1] == '\n')) --end;
  if (end < 5 || F.substr(end - 5, 5) != "%%EOF") return "the file does not end with %%EOF";
  // Searched from the end, because an updated file has one startxref for each section and the last
  // one leads to the newest table.
  const std::size_t startxref = F.rfind("startxref");
  if (startxref == std::string_view::npos) return "no startxref";
  std::string error;
  TPDFLexer tail(F, startxref + 9);
  const std::string_view xrefAt = tail.Next(error);
  if (!IsDigits(xrefAt) || static_cast<std::size_t>(Number(xrefAt)) >= F.size())
    return "startxref gives no offset in the file" + At(startxref);
  // The cross-reference sections from the last one back along /Prev: a file raised to a later
  // version after it was written has an update, a section of its own after the first %%EOF. A newer
  // section's entry stands for its object; the first section holds exactly /Size entries.
  std::map<std::int64_t, std::size_t> offsets;  // object number -> offset, entries in use
  auto xref = static_cast<std::size_t>(Number(xrefAt));
  std::int64_t newestSize = -1;
  for (int sections = 0;; ++sections) {
    if (sections == 16) return "more than 16 cross-reference sections along /Prev";
    // A number where "xref" could stand means an object, so the table is a cross-reference stream.
    // This is allowed for the newest section alone: one reached along /Prev fails the test below.
    // The stream's checker fills offsets and newestSize itself, so the loop over sections is done.
    if (sections == 0 && F.substr(xref, 4) != "xref" && IsDigits(TPDFLexer(F, xref).Next(error))) {
      if (std::string e = CheckXRefStream(F, xref, offsets, newestSize); !e.empty()) return e;
      break;
    }
    if (F.substr(xref, 4) != "xref") return "a cross-reference offset does not point at \"xref\"" + At(xref);
    // The table: subsections "first count", each entry 20 bytes "oooooooooo ggggg n\r\n".
    std::map<std::int64_t, std::size_t> section;
    std::int64_t entries = 0;
    TPDFLexer table(F, xref + 4);
    for (;;) {
      // Reads ahead in a copy, so that table still stands at the start of the subsection when an
      // error has to name its place.
      TPDFLexer look = table;
      const std::string_view first = look.Next(error);
      if (first == "trailer") {
        table = look;
        break;
      }
      const std::string_view count = look.Next(error);
      if (!IsDigits(first) || !IsDigits(count)) return "a broken cross-reference subsection" + At(table.Pos());
      // Entries are checked as raw bytes and not as tokens, so the white space after the count
      // must be passed first to reach the first one exactly.
      look.SkipWhite();
      std::size_t e = look.Pos();
      // An entry is 10 digits, a space, 5 digits, a space, a letter and two bytes of line end,
      // which makes 20. Since a short entry returns at once, e moves on over whole entries and
      // stays within the file however large the count claims to be.
      for (std::int64_t i = 0; i < Number(count); ++i, e += 20) {
        const std::string_view entry = F.substr(e, 20);
        if (entry.size() != 20 || !IsDigits(entry.substr(0, 10)) || entry[10] != ' ' ||
            !IsDigits(entry.substr(11, 5)) || entry[16] != ' ' || (entry[17] != 'n' && entry[17] != 'f') ||
            !IsWhiteEnd(entry.substr(18, 2)))
          return "a cross-reference entry that is not 20 bytes \"oooooooooo ggggg n\\r\\n\"" + At(e);
        ++entries;
        // Free entries count towards /Size but lead to no object, so they are left out of the
        // section's map.
        if (entry[17] == 'n') section[Number(first) + i] = static_cast<std::size_t>(Number(entry.substr(0, 10)));
      }
      table = TPDFLexer(F, e);
    }
    // The trailer's /Size and /Prev.
    std::int64_t size = -1, prev = -1;
    if (table.Next(error) != "<<") return "no trailer dictionary" + At(table.Pos());
    for (std::string_view t; !(t = table.Next(error)).empty() && t != ">>";)
      if (t == "/Size" || t == "/Prev") {
        const std::string_view v = table.Next(error);
        if (!IsDigits(v)) return "a " + std::string(t) + " that is no number" + At(table.Pos());
        (t == "/Size" ? size : prev) = Number(v);
      }
    // The first section visited is the newest, and its /Size is the one the whole file is held to.
    // The sections after it leave the value alone.
    if (newestSize < 0) newestSize = size;
    for (const auto& [number, offset] : section) offsets.emplace(number, offset);  // the newer entry stays
    if (prev < 0) {
      if (size != entries)
        return "the trailer's /Size " + std::to_string(size) + " is not the table's " + std::to_string(entries) +
               " entries";
      // An update adds no object here: it writes objects again under their numbers.
      if (sections > 0 && newestSize != size)
        return "the update's trailer /Size " + std::to_string(newestSize) + " is not the first table's " +
               std::to_string(size);
      break;
    }
    // Each step must go strictly towards the start of the file. That rules out a circle of
    // sections and keeps xref inside the file, as the first offset was already checked against the
    // size.
    if (static_cast<std::size_t>(prev) >= xref) return "a /Prev that does not point back" + At(xref);
    xref = static_cast<std::size_t>(prev);
  }
  const std::int64_t size = newestSize;
  if (offsets.empty()) return "no object in the cross-reference table";
  // The map is sorted, so its last key is the highest object number. Numbering starts at 0, so
  // with /Size 20 the highest number allowed is 19.
  if (offsets.rbegin()->first >= size) return "an object numbered beyond /Size";

  // Every object where its entry says, and every stream's length.
  for (const auto& [number, offset] : offsets) {
    const std::string id = "object " + std::to_string(number);
    if (offset >= F.size()) return "the offset of " + id + " is beyond the file";
    TPDFLexer lex(F, offset);
    const std::string_view n = lex.Next(error), g = lex.Next(error), obj = lex.Next(error);
    // The byte before the object must be white space because the number alone can mislead: an
    // offset one byte into "12 0 obj" reads as "2 0 obj" and would pass for object 2.
    if (!IsDigits(n) || Number(n) != number || !IsDigits(g) || obj != "obj" ||
        (offset > 0 && !IsPDFWhite(F[offset - 1])))
      return "the cross-reference offset of " + id + " points at " + Quoted(F.substr(offset, 16)) +
             ", not at \"" + std::to_string(number) + " 0 obj\"" + At(offset);
    // The object: a dictionary may be followed by a stream.
    std::string_view t = lex.Next(error);
    if (t != "<<") continue;
    int depth = 1;
    std::string_view length, lengthRef;
    while (depth > 0) {
      t = lex.Next(error);
      if (t.empty()) return "the dictionary of " + id + " does not end" + (error.empty() ? "" : ": " + error);
      if (t == "<<") ++depth;
      if (t == ">>") --depth;
      // A /Length counts at depth 1 alone, so one inside a nested dictionary is not taken for the
      // length of the stream.
      if (depth == 1 && t == "/Length") {
        length = lex.Next(error);
        // The value may be a number or a reference, and the two tokens after it decide. For
        // "/Length 12 0 R" the copy finds "0" and "R" and is kept. For "/Length 340 /Filter" it
        // finds a name, and the lexer stays right after 340 so that /Filter is read as the next
        // key.
        TPDFLexer look = lex;
        const std::string_view g2 = look.Next(error), r = look.Next(error);
        if (IsDigits(g2) && r == "R") {
          lengthRef = length;
          lex = look;
        }
      }
    }
    // The copy tests for the keyword while lex stays behind the dictionary, where the search for
    // "stream" further down starts. An object without a stream has nothing more to check.
    TPDFLexer look = lex;
    if (look.Next(error) != "stream") continue;
    if (length.empty()) return "the stream of " + id + " has no /Length";
    std::int64_t bytes = -1;
    if (!lengthRef.empty()) {
      const auto at = offsets.find(Number(lengthRef));
      if (at == offsets.end()) return "the /Length of " + id + " refers to an object not in the table";
      TPDFLexer ref(F, at->second);
      // Steps over the number, the generation and "obj" of the referenced object, which leaves its
      // value as the next token. The "endobj" right behind it shows that the object holds that
      // number and nothing else.
      ref.Next(error), ref.Next(error), ref.Next(error);
      const std::string_view v = ref.Next(error);
      if (!IsDigits(v) || ref.Next(error) != "endobj")
        return "the /Length object of " + id + " holds no number" + At(at->second);
      bytes = Number(v);
    } else if (IsDigits(length)) {
      bytes = Number(length);
    } else {
      return "the /Length of " + id + " is no number";
    }
    const std::size_t keyword = F.find("stream", lex.Pos());
    const std::size_t data = AfterEOL(F, keyword + 6);
    if (data == std::string_view::npos) return "no end of line after \"stream\" of " + id + At(keyword);
    const std::size_t stop = data + static_cast<std::size_t>(bytes);
    // The line end before "endstream" is not part of /Length. For data at byte 1000 with a /Length
    // of 44, the keyword may stand at 1044, at 1045 after a single CR or LF, or at 1046 after CR
    // LF.
    std::size_t endstream = stop;
    if (F.substr(endstream, 2) == "\r\n") {
      endstream += 2;
    } else if (F.substr(endstream, 1) == "\n" || F.substr(endstream, 1) == "\r") {
      ++endstream;
    }
    if (stop > F.size() || F.substr(endstream, 9) != "endstream") {
      // Looks for where the keyword really is, so that the message tells how far the written
      // length is off.
      const std::size_t real = F.find("endstream", data);
      return "the stream of " + id + " has /Length " + std::to_string(bytes) + " but \"endstream\" stands " +
             (real == std::string_view::npos
                  ? std::string("nowhere after it")
                  : std::to_string(static_cast<std::int64_t>(real - data)) + " bytes after its start") +
             At(data);
    }
  }
  return {};
}

// ---- web pages ----

namespace {

// The elements our pages use; the second says whether it may stay open (closed by what follows).
struct TElement {
  std::string_view Name;
  // A void element has no end tag, so CheckWebPage does not put it on the stack of open elements.
  bool Void;
};
constexpr std::array<TElement, 19> WebElements = {{{"HTML", false},
                                                   {"HEAD", false},
                                                   {"TITLE", false},
                                                   {"META", true},
                                                   {"STYLE", false},
                                                   {"BODY", false},
                                                   {"TABLE", false},
                                                   {"TR", false},
                                                   {"TD", false},
                                                   {"DIV", false},
                                                   {"SPAN", false},
                                                   {"A", false},
                                                   {"B", false},
                                                   {"P", false},
                                                   {"BR", true},
                                                   {"IMG", true},
                                                   {"H1", false},
                                                   {"H2", false},
                                                   {"H3", false}}};

// Folds the page's letters to upper case and compares them with the table as it stands, so new
// names in the table must be written in upper case. An empty name matches nothing, which is how a
// "<" followed by a space is found to be text that was not escaped.
const TElement* FindElement(std::string_view Name) {
  for (const TElement& e : WebElements)
    if (e.Name.size() == Name.size() &&
        std::equal(Name.begin(), Name.end(), e.Name.begin(),
                   [](char a, char b) { return (a >= 'a' && a <= 'z' ? a - 32 : a) == b; }))
      return &e;
  return nullptr;
}

bool IsHTMLSpace(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f'; }
// Tab, CR and LF are ordinary white space here. A form feed separates attributes according to
// IsHTMLSpace, but in text or in a value it counts as a control.
bool IsControl(unsigned char C) { return C < 0x20 && C != '\t' && C != '\r' && C != '\n'; }
bool IsHex(char C) { return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F'); }

// The length of the character reference or entity at Text (which starts with "&"), or 0 when it
// is not one a reader takes without a parse error.
std::size_t EntityLength(std::string_view Text) {
  for (std::string_view e : {"&amp;", "&lt;", "&gt;", "&quot;", "&nbsp;"})
    if (Text.substr(0, e.size()) == e) return e.size();
  if (Text.substr(0, 2) != "&#") return 0;
  std::size_t i = 2;
  const bool hex = i < Text.size() && (Text[i] == 'x' || Text[i] == 'X');
  if (hex) ++i;
  std::uint64_t v = 0;
  const std::size_t digits = i;
  // At most eight digits are taken, so the value stays small, and a ninth stands where the ";"
  // must be and makes the reference invalid. Setting bit 0x20 turns upper case hexadecimal letters
  // into lower case ones, so "B" gives 11. For "&#x141;" the loop stops at the semicolon with 321,
  // and the result is 7.
  for (; i < Text.size() && i - digits < 8 && (hex ? IsHex(Text[i]) : Text[i] >= '0' && Text[i] <= '9'); ++i)
    v = v * (hex ? 16 : 10) +
        static_cast<std::uint64_t>(Text[i] <= '9' ? Text[i] - '0' : (Text[i] | 0x20) - 'a' + 10);
  if (i == digits || i >= Text.size() || Text[i] != ';') return 0;
  // A reader takes no NUL, surrogate, control or code point beyond Unicode as a character.
  if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v < 0xE000) || v < 0x20 || (v >= 0x7F && v < 0xA0)) return 0;
  return i + 1;
}

}  // namespace

std::string CheckWebPage(std::string_view Page, std::string_view ControlsInTexts,
                         const std::vector<std::string>& HostHTML) {
  // The stack holds names taken from WebElements and not from the page, so comparing them with
  // "TD" or "TABLE" works however the page spells its tags. The innermost open element is at the
  // back.
  std::vector<std::string_view> open;
  auto isOpen = [&](std::string_view Name) {
    return std::find(open.begin(), open.end(), Name) != open.end();
  };
  // Closes what a new TR or TD, or the end of a TABLE, closes of itself.
  auto closeImplied = [&](std::initializer_list<std::string_view> Names) {
    // Stops at the first open element that is not named. For a new TR in a nested table the inner
    // TABLE ends the popping, so the outer cell and row stay open.
    while (!open.empty() && std::find(Names.begin(), Names.end(), open.back()) != Names.end())
      open.pop_back();
  };
  for (std::size_t i = 0; i < Page.size();) {
    const unsigned char c = static_cast<unsigned char>(Page[i]);
    // Comes before the test for controls, so that a NUL is an error even when a run's text holds
    // one.
    if (c == 0) return "a NUL byte" + At(i);
    if (c == '&') {
      const std::size_t n = EntityLength(Page.substr(i));
      if (n == 0)
        return "a raw \"&\" that starts no entity or character reference: " + Quoted(Page.substr(i, 12)) +
               At(i);
      i += n;
      continue;
    }
    if (c == '>') return "a raw \">\" in text" + At(i);
    if (IsControl(c)) {
      // A control byte is accepted when the recording itself supplied that character. Any other
      // one must have come from the writer.
      if (ControlsInTexts.find(static_cast<char>(c)) == std::string_view::npos)
        return "a control byte in the page that no run's text holds" + At(i);
      ++i;
      continue;
    }
    if (c != '<') {
      ++i;
      continue;
    }
    // A comment (inside STYLE, where it hides the rules from old browsers) or a tag.
    if (Page.substr(i, 4) == "<!--") {
      const std::size_t end = Page.find("-->", i + 4);
      if (end == std::string_view::npos) return "a comment that does not end" + At(i);
      i = end + 3;
      continue;
    }
    const std::size_t tag = i;
    const bool closing = Page.substr(i, 2) == "</";
    i += closing ? 2 : 1;
    std::size_t nameEnd = i;
    while (nameEnd < Page.size() &&
           ((Page[nameEnd] >= 'A' && Page[nameEnd] <= 'Z') ||
            (Page[nameEnd] >= 'a' && Page[nameEnd] <= 'z') || (Page[nameEnd] >= '0' && Page[nameEnd] <= '9')))
      ++nameEnd;
    const TElement* element = FindElement(Page.substr(i, nameEnd - i));
    // This is the main test for missed escaping: a "<" from a run's text that was written raw is
    // most likely to fail here, since what follows it is seldom the name of a known element.
    if (element == nullptr)
      return "a raw \"<\" or an unknown element: " + Quoted(Page.substr(tag, 16)) + At(tag);
    i = nameEnd;
    // Attributes: NAME, NAME=VALUE with VALUE quoted or plain.
    for (;;) {
      while (i < Page.size() && IsHTMLSpace(Page[i])) ++i;
      if (i >= Page.size()) return "a tag that does not end" + At(tag);
      if (Page[i] == '>') {
        ++i;
        break;
      }
      if (closing) return "an attribute in an end tag" + At(i);
      const std::size_t name = i;
      while (i < Page.size() && (std::isalnum(static_cast<unsigned char>(Page[i])) || Page[i] == '-')) ++i;
      if (i == name) return "a broken attribute in " + Quoted(Page.substr(tag, 16)) + At(i);
      while (i < Page.size() && IsHTMLSpace(Page[i])) ++i;
      // An attribute without "=" is complete as it is. The white space after the name is already
      // passed, so the next turn starts at the next attribute, at the ">" or at the end of the
      // page, which it reports.
      if (i >= Page.size() || Page[i] != '=') continue;
      ++i;
      while (i < Page.size() && IsHTMLSpace(Page[i])) ++i;
      if (i < Page.size() && Page[i] == '"') {
        const std::size_t end = Page.find('"', i + 1);
        if (end == std::string_view::npos) return "an attribute value whose quotation does not end" + At(i);
        for (std::size_t k = i + 1; k < end; ++k) {
          const unsigned char v = static_cast<unsigned char>(Page[k]);
          if (v == 0 || IsControl(v) || v == '<')
            return "a raw control byte or \"<\" in an attribute value" + At(k);
          // The view ends at the closing quote, so a reference cannot borrow a semicolon from the
          // markup behind the value.
          if (v == '&' && EntityLength(Page.substr(k, end - k + 1)) == 0)
            return "a raw \"&\" in an attribute value" + At(k);
        }
        i = end + 1;
      } else {
        const std::size_t value = i;
        while (i < Page.size() && !IsHTMLSpace(Page[i]) && Page[i] != '>') {
          if (std::strchr("\"'<=`&", Page[i]) != nullptr || IsControl(static_cast<unsigned char>(Page[i])) ||
              Page[i] == '\0')
            return "an unquoted attribute value holding " + Quoted(Page.substr(i, 1)) + At(i);
          ++i;
        }
        if (i == value) return "an attribute without its value" + At(i);
      }
    }
    const std::string_view name = element->Name;
    if (element->Void) {
      if (closing) return "an end tag of " + std::string(name) + ", which has none" + At(tag);
      continue;
    }
    if (!closing) {
      // TR and TD may be written without end tags, so a new one closes its predecessor. With
      // TABLE, TR, TD open, a TR pops the cell and the row and then opens directly under the
      // TABLE, while a TD pops just the cell. This must come before the new name is pushed.
      if (name == "TR") closeImplied({"TD", "TR"});
      if (name == "TD") closeImplied({"TD"});
      if ((name == "TR" || name == "TD") && !isOpen("TABLE"))
        return "a " + std::string(name) + " outside a TABLE" + At(tag);
      open.push_back(name);
      if (name == "A" || name == "TITLE") {
        // A link's text and the title are the host's: passed over when they are.
        const std::string end = "</" + std::string(name) + ">";
        // Host text may hold markup of its own, which the checks below would refuse. It is passed
        // over only when the end tag follows it directly, so a host text that is merely the
        // beginning of a longer one does not match. An empty host text matches an empty element
        // and moves nothing.
        for (const std::string& host : HostHTML)
          if (Page.substr(i, host.size()) == host && Page.substr(i + host.size(), end.size()) == end) {
            i += host.size();
            break;
          }
      }
      if (name == "STYLE" || name == "TITLE") {
        // Raw text up to the end tag.
        const std::string end = "</" + std::string(name) + ">";
        const std::size_t at = Page.find(end, i);
        if (at == std::string_view::npos) return "a " + std::string(name) + " that does not end" + At(tag);
        // Starts behind a recognised host text, so for such a TITLE the range is empty. In other
        // titles a raw "<" or "&" is an error, while STYLE may hold both, because its content is
        // not read as markup.
        for (std::size_t k = i; k < at; ++k) {
          const unsigned char v = static_cast<unsigned char>(Page[k]);
          if (v == 0 ||
              (IsControl(v) && ControlsInTexts.find(static_cast<char>(v)) == std::string_view::npos))
            return "a control byte in " + std::string(name) + At(k);
          if (name == "TITLE" && v == '<') return "a raw \"<\" in the TITLE" + At(k);
          if (name == "TITLE" && v == '&' && EntityLength(Page.substr(k, at - k)) == 0)
            return "a raw \"&\" in the TITLE" + At(k);
        }
        i = at + end.size();
        // The end tag was consumed together with the text, so the branch for end tags does not see
        // it and the element has to be taken off the stack here.
        open.pop_back();
      }
      continue;
    }
    // A paragraph ends where its parent does; a cell and a row where the row or the table does.
    if (name != "P") closeImplied({"P"});
    if (name == "TABLE" || name == "TR") closeImplied({"TD", "TR", "P"});
    // An end tag must belong to the innermost open element. In <B><A></B> the back of the stack is
    // A when </B> arrives, so overlapping elements are refused.
    if (open.empty() || open.back() != name)
      return "</" + std::string(name) + "> closes " + (open.empty() ? "nothing" : std::string(open.back())) +
             At(tag);
    open.pop_back();
  }
  // A paragraph may still be open at the end of the page, but other elements need to be closed by
  // then.
  closeImplied({"P"});
  if (!open.empty()) return "the page ends with " + std::string(open.back()) + " open";
  return {};
}

// ---- RTF ----

std::string CheckRTF(std::string_view D) {
  if (D.substr(0, 6) != "{\\rtf1") return "the document does not start with {\\rtf1";
  int depth = 0;
  // Line ends and zero bytes after the last brace are cut off first, so that the tests below can
  // demand that the document's group ends exactly at end.
  std::size_t end = D.size();
  while (end > 0 && (D[end - 1] == '\r' || D[end - 1] == '\n' || D[end - 1] == '\0')) --end;
  for (std::size_t i = 0; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(D[i]);
    if (c < 0x20 && c != '\r' && c != '\n') return "a raw control byte " + Quoted(D.substr(i, 1)) + At(i);
    if (c == '{') ++depth;
    // The decrement happens inside the condition and runs for a closing brace only, so the next
    // line already sees the new depth. Depth 0 means that the document's group is closed, and
    // nothing may follow it.
    if (c == '}' && --depth < 0) return "a \"}\" that closes no group" + At(i);
    if (c == '}' && depth == 0 && i + 1 != end) return "text after the document's group" + At(i + 1);
    if (c != '\\' || i + 1 >= end) continue;
    // Taking the character after the backslash here keeps escaped braces and escaped backslashes
    // out of the group count, since the loop goes on behind it.
    const char n = D[++i];
    if (n == '\'') {
      if (i + 2 >= end || !IsHex(D[i + 1]) || !IsHex(D[i + 2]))
        return "a \\' without two hexadecimal digits" + At(i);
      i += 2;
    } else if (n == 'u' && i + 1 < end && (D[i + 1] == '-' || (D[i + 1] >= '0' && D[i + 1] <= '9'))) {
      std::size_t k = i + 1 + (D[i + 1] == '-');
      std::int64_t v = 0;
      const std::size_t digits = k;
      for (; k < end && D[k] >= '0' && D[k] <= '9' && k - digits < 6; ++k) v = v * 10 + (D[k] - '0');
      if (k == digits || v > 32768 || (D[i + 1] != '-' && v > 32767) || k >= end || D[k] != '?')
        return "a \\u without a 16-bit number and its \"?\"" + At(i);
      // Leaves i on the "?", and the loop's own step moves past it. The branch above likewise
      // stops on the second hexadecimal digit.
      i = k;
    }
  }
  if (depth != 0)
    return "the document ends with " + std::to_string(depth) + (depth == 1 ? " group open" : " groups open");
  return {};
}

// ---- worksheets ----

std::string CheckBIFF4(std::string_view F, std::vector<std::string>& Labels) {
  // The record types accepted here; one that the writer starts to use must be added, or its files
  // are refused.
  static const std::set<std::uint32_t> known = {0x0409, 0x0042, 0x001E, 0x041E, 0x0231, 0x0443,
                                                0x0293, 0x007D, 0x0204, 0x0203, 0x027E, 0x000A};
  std::size_t p = 0;
  std::uint32_t last = 0;
  for (int n = 0; p < F.size(); ++n) {
    if (p + 4 > F.size()) return "a record header cut short" + At(p);
    const std::uint32_t type = Le(F, p, 2), length = Le(F, p + 2, 2);
    if (p + 4 + length > F.size())
      return "a record of type " + std::to_string(type) + " and length " + std::to_string(length) +
             " goes beyond the file's " + std::to_string(F.size()) + " bytes" + At(p);
    if (n == 0 && type != 0x0409) return "the first record is not BOF (0x0409)";
    if (n > 0 && type == 0x0409) return "a second BOF" + At(p);
    // last holds the type of the record before, so this finds data behind EOF. An empty file skips
    // the loop with last at 0 and is refused by the test after it.
    if (last == 0x000A) return "a record after EOF" + At(p);
    if (known.count(type) == 0)
      return "a record of a type the writer does not write: " + std::to_string(type) + At(p);
    if (type == 0x0204) {
      // The record's body is 6 bytes of cell data, a two-byte text length and the text, so a text
      // of 5 bytes needs a record length of 13. The test for length < 8 stands first because a
      // shorter record has no length field to read.
      if (length < 8 || Le(F, p + 10, 2) + 8 != length)
        return "a LABEL whose text length " +
               (length < 8 ? std::string("?") : std::to_string(Le(F, p + 10, 2))) +
               " does not fill its record of " + std::to_string(length) + At(p);
      Labels.emplace_back(F.substr(p + 12, length - 8));
    }
    last = type;
    p += 4 + length;
  }
  if (last != 0x000A) return "the last record is not EOF (0x000A)";
  return {};
}

std::string CheckLotus(std::string_view F, bool Quattro, std::vector<std::string>& Labels) {
  // The size is given explicitly because the BOF records contain zero bytes, at which a view built
  // from a plain literal would end.
  const std::string_view bof = Quattro ? std::string_view("\x00\x00\x02\x00\x20\x51", 6)
                                       : std::string_view("\x00\x00\x02\x00\x06\x04", 6);
  if (F.substr(0, 6) != bof)
    return std::string("the file does not start with the ") + (Quattro ? "WQ1" : "WK1") + " BOF";
  std::size_t p = 0;
  std::uint32_t last = 0xFFFF;
  for (int n = 0; p < F.size(); ++n) {
    if (p + 4 > F.size()) return "a record header cut short" + At(p);
    const std::uint32_t type = Le(F, p, 2), length = Le(F, p + 2, 2);
    if (p + 4 + length > F.size())
      return "a record of type " + std::to_string(type) + " and length " + std::to_string(length) +
             " goes beyond the file's " + std::to_string(F.size()) + " bytes" + At(p);
    if (last == 0x0001) return "a record after EOF" + At(p);
    if (n > 0 && type == 0x0000) return "a second BOF" + At(p);
    const std::string_view body = F.substr(p + 4, length);
    switch (type) {
      case 0x0000:
      case 0x0001:
        break;
      case 0x0008:  // COLW1: column, width
        if (length != 3) return "a COLW1 of length " + std::to_string(length) + At(p);
        break;
      case 0x000E:  // NUMBER: format, column, row, double
        if (length != 13) return "a NUMBER of length " + std::to_string(length) + At(p);
        break;
      case 0x000F: {  // LABEL: format, column, row, prefix, text
        // Format, column and row take bytes 0 to 4, so the prefix is byte 5. The length is tested
        // first, so byte 6, and the last byte of the record, exist in both branches below.
        if (length < 7 || body[5] != '\'') return "a LABEL without its prefix \"'\"" + At(p);
        if (Quattro) {
          // The seventh byte counts the text that fills the rest of the record: "abc" gives a
          // count of 3 in a record of 10.
          if (static_cast<std::uint32_t>(static_cast<unsigned char>(body[6])) + 7 != length)
            return "a WQ1 LABEL whose length byte " + std::to_string(static_cast<unsigned char>(body[6])) +
                   " does not fill its record of " + std::to_string(length) + At(p);
          Labels.emplace_back(body.substr(7));
        } else {
          // Here a zero byte ends the text, so "abc" also fills 10 bytes: 5 of cell data, the
          // prefix, 3 of text and the zero. A zero inside the text is refused because a reader
          // would stop there and lose the rest.
          const std::string_view text = body.substr(6, length - 7);
          if (body[length - 1] != '\0' || text.find('\0') != std::string_view::npos)
            return "a WK1 LABEL whose text does not end with the record's zero byte" + At(p);
          Labels.emplace_back(text);
        }
        break;
      }
      default:
        return "a record of a type the writer does not write: " + std::to_string(type) + At(p);
    }
    last = type;
    p += 4 + length;
  }
  if (last != 0x0001) return "the last record is not EOF (0x0001)";
  return {};
}

// ---- workbook ----

namespace {
struct TCellTextReader {
  // Points at the caller's list, so the texts of several parts are gathered into one.
  std::vector<std::string>* Texts;
  int Depth = 0;  // inside a <t>
};
}  // namespace

std::string CheckWorkbook(std::string_view Zip, std::vector<std::string>& CellTexts) {
  std::string error;
  const std::vector<TZipPart> parts = ReadZipParts(Zip, error);
  if (parts.empty()) return "not a zip archive: " + error;
  for (const TZipPart& part : parts) {
    // The media (the report's pictures) are the pictures' own bytes; every other part is XML.
    if (part.Name.starts_with("xl/media/")) continue;
    const bool cells = part.Name.starts_with("xl/worksheets/") || part.Name == "xl/sharedStrings.xml";
    // The parser is owned by a unique_ptr, so the early return for a broken part frees it as well.
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                              &XML_ParserFree);
    // Expat keeps a pointer to this object, so it must live until XML_Parse has returned, which
    // the same turn of the loop ensures.
    TCellTextReader reader{&CellTexts};
    if (cells) {
      XML_SetUserData(parser.get(), &reader);
      // These lambdas capture nothing, because expat takes plain C function pointers. Their state
      // comes back to them through the user data pointer.
      XML_SetElementHandler(
          parser.get(),
          [](void* Data, const XML_Char* Name, const XML_Char**) {
            auto& r = *static_cast<TCellTextReader*>(Data);
            // Depth is raised by each <t>, but a new text begins only at the outermost one.
            // Starting the entry here and not at the first characters means that an empty <t> is
            // recorded as an empty text.
            if (std::strcmp(Name, "t") == 0 && r.Depth++ == 0) r.Texts->emplace_back();
          },
          [](void* Data, const XML_Char* Name) {
            auto& r = *static_cast<TCellTextReader*>(Data);
            if (std::strcmp(Name, "t") == 0) --r.Depth;
          });
      XML_SetCharacterDataHandler(parser.get(), [](void* Data, const XML_Char* S, int N) {
        auto& r = *static_cast<TCellTextReader*>(Data);
        // Expat may deliver one text in several pieces, so each piece is appended to the entry
        // that the start tag opened.
        if (r.Depth > 0) r.Texts->back().append(S, static_cast<std::size_t>(N));
      });
    }
    // The part goes in as a whole and is marked as final, so elements still open at its end are
    // reported as errors too.
    if (XML_Parse(parser.get(), part.Bytes.data(), static_cast<int>(part.Bytes.size()), XML_TRUE) !=
        XML_STATUS_OK)
      return "the part " + part.Name +
             " is not well-formed XML: " + XML_ErrorString(XML_GetErrorCode(parser.get())) + " at line " +
             std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
             std::to_string(XML_GetCurrentColumnNumber(parser.get()));
  }
  // What a reader makes of the format's escapes: _xHHHH_ is the UTF-16 unit HHHH.
  for (std::string& text : CellTexts) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size();) {
      // An escape is 7 characters long: "_x", four hexadecimal digits and "_". The text a_x0009_b
      // becomes a, a tab and b. Decoded output is not scanned again: in _x005F_x0041_ the first
      // seven characters give "_", reading goes on at "x0041_", and the result is the literal text
      // _x0041_.
      if (text.compare(i, 2, "_x") == 0 && i + 7 <= text.size() && text[i + 6] == '_' &&
          std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i) + 2,
                      text.begin() + static_cast<std::ptrdiff_t>(i) + 6, IsHex)) {
        AppendUtf8(decoded, static_cast<char32_t>(std::stoul(text.substr(i + 2, 4), nullptr, 16)));
        i += 7;
      } else {
        decoded += text[i++];
      }
    }
    text = std::move(decoded);
  }
  return {};
}

// ---- pictures ----

std::int32_t PaperPixels(std::int32_t Tenths) {
  // An inch is 254 tenths of a millimetre, and adding 127, half the divisor, rounds to the nearest
  // pixel. A width of 2100 gives 201727 / 254 = 794 and a height of 2970 gives 1123. The product
  // is formed in 64 bits so that a large paper size does not overflow.
  return static_cast<std::int32_t>((static_cast<std::int64_t>(Tenths) * 96 + 127) / 254);
}

namespace {
std::string SizeMismatch(std::int64_t W, std::int64_t H, std::int32_t Width, std::int32_t Height) {
  // The page's pixels may be rounded either way.
  if (std::abs(W - Width) <= 1 && std::abs(H - Height) <= 1) return {};
  return "a picture of " + std::to_string(W) + " x " + std::to_string(H) + " pixels for a page of " +
         std::to_string(Width) + " x " + std::to_string(Height);
}
}  // namespace

std::string CheckBMP(std::string_view F, std::int32_t Width, std::int32_t Height) {
  // 54 bytes are the file header of 14 and the smallest info header of 40, so the fixed fields
  // read below lie inside the file.
  if (F.size() < 54 || F.substr(0, 2) != "BM") return "no BMP file header";
  if (Le(F, 2, 4) != F.size())
    return "the header's file size " + std::to_string(Le(F, 2, 4)) + " is not the file's " +
           std::to_string(F.size());
  const std::uint32_t data = Le(F, 10, 4), info = Le(F, 14, 4);
  if (info < 40 || 14 + info > data)
    return "an info header of " + std::to_string(info) + " bytes before pixels at " + std::to_string(data);
  // The sizes are signed, and a negative height means that the rows are stored from the top down.
  // It is widened before it is negated, since the smallest 32-bit value has no positive
  // counterpart in 32 bits.
  const auto w = static_cast<std::int32_t>(Le(F, 18, 4)), h = static_cast<std::int32_t>(Le(F, 22, 4));
  const std::uint32_t bits = Le(F, 28, 2), compression = Le(F, 30, 4);
  if (std::string e = SizeMismatch(w, h < 0 ? -static_cast<std::int64_t>(h) : h, Width, Height); !e.empty())
    return e;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return "a depth of " + std::to_string(bits) + " bits";
  if (compression != 0 && compression != 3) return "a compression " + std::to_string(compression);
  // Rows are padded to a multiple of 4 bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32
  // is 8, and the row takes 32 bytes.
  const std::uint64_t stride = (static_cast<std::uint64_t>(w) * bits + 31) / 32 * 4;
  const std::uint64_t rows = static_cast<std::uint64_t>(h < 0 ? -static_cast<std::int64_t>(h) : h);
  if (data + stride * rows != F.size())
    return "pixels at " + std::to_string(data) + " of " + std::to_string(stride) + " bytes a row for " +
           std::to_string(rows) + " rows do not end with the file's " + std::to_string(F.size()) + " bytes";
  if (bits <= 8) {
    // A count of 0 stands for the full palette of the depth. At 4 bits that is 16 colours of 4
    // bytes, so behind a 40-byte info header the pixels may start at byte 118 at the earliest.
    const std::uint32_t used = Le(F, 46, 4), colours = used ? used : 1u << bits;
    if (14 + info + 4 * colours > data)
      return "a palette of " + std::to_string(colours) + " colours overlapping the pixels";
  }
  return {};
}

std::string CheckPNG(std::string_view F, std::int32_t Width, std::int32_t Height) {
  if (F.substr(0, 8) != "\x89PNG\r\n\x1a\n") return "no PNG signature";
  std::size_t p = 8;
  std::string idat;
  std::uint32_t w = 0, h = 0, depth = 0, type = 0, interlace = 0;
  bool end = false;
  for (int n = 0; p < F.size(); ++n) {
    if (end) return "a chunk after IEND" + At(p);
    if (p + 12 > F.size()) return "a chunk cut short" + At(p);
    const std::uint32_t length = Be(F, p, 4);
    if (p + 12 + length > F.size())
      return "a chunk of " + std::to_string(length) + " bytes beyond the file" + At(p);
    const std::string_view kind = F.substr(p + 4, 4), body = F.substr(p + 8, length);
    // The CRC covers the chunk's type and data but not its length field, hence the start at p + 4
    // and the 4 added to the length.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(F.data() + p + 4), static_cast<uInt>(length + 4)));
    if (crc != Be(F, p + 8 + length, 4)) return "a wrong CRC of " + std::string(kind) + At(p);
    if (n == 0 && kind != "IHDR") return "the first chunk is not IHDR";
    if (kind == "IHDR") {
      if (length != 13) return "an IHDR of " + std::to_string(length) + " bytes";
      w = Be(body, 0, 4), h = Be(body, 4, 4), depth = Be(body, 8, 1), type = Be(body, 9, 1),
      interlace = Be(body, 12, 1);
    } else if (kind == "IDAT") {
      // The picture is one zlib stream that may be split over several IDAT chunks, so the pieces
      // are joined before they are inflated.
      idat.append(body);
    } else if (kind == "IEND") {
      end = true;
    }
    p += 12 + length;
  }
  if (!end) return "no IEND";
  // Tested before the pixel buffer is made, so that width and height are within one pixel of the
  // page when they decide how much memory is taken.
  if (std::string e = SizeMismatch(w, h, Width, Height); !e.empty()) return e;
  static const std::map<std::uint32_t, std::uint32_t> channels = {{0, 1}, {2, 3}, {3, 1}, {4, 2}, {6, 4}};
  if (!channels.count(type) || interlace != 0) return "a colour type or interlace the writer does not use";
  // A row is one filter byte and then its pixels packed into whole bytes. Ten pixels with three
  // channels of 8 bits take 1 + 30 bytes, and ten pixels of one bit take 1 + 2.
  const std::uint64_t row = 1 + (static_cast<std::uint64_t>(w) * channels.at(type) * depth + 7) / 8;
  std::string pixels(row * h + 1, '\0');  // one byte more: the data must end exactly
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return "zlib has no memory";
  z.next_in = reinterpret_cast<Bytef*>(idat.data());
  z.avail_in = static_cast<uInt>(idat.size());
  z.next_out = reinterpret_cast<Bytef*>(pixels.data());
  z.avail_out = static_cast<uInt>(pixels.size());
  // Z_FINISH asks for the whole picture in one call, which works because the buffer is large
  // enough for correct data. The spare byte gives surplus data somewhere to go, so it shows up in
  // the count.
  const int status = inflate(&z, Z_FINISH);
  // Read before inflateEnd, which releases the stream's state.
  const std::uint64_t got = z.total_out;
  inflateEnd(&z);
  if (status != Z_STREAM_END || got != row * h)
    return "the image data inflates to " + std::to_string(got) + " bytes, not the " +
           std::to_string(row * h) + " of its rows" +
           (status == Z_STREAM_END ? "" : " (zlib status " + std::to_string(status) + ")");
  // The filter byte at the start of each row selects one of five methods, numbered 0 to 4.
  for (std::uint64_t r = 0; r < h; ++r)
    if (static_cast<unsigned char>(pixels[r * row]) > 4)
      return "row " + std::to_string(r) + " has filter type " +
             std::to_string(static_cast<unsigned char>(pixels[r * row]));
  return {};
}

std::string CheckJPEG(std::string_view F, std::int32_t Width, std::int32_t Height) {
  if (F.substr(0, 2) != "\xFF\xD8") return "no SOI";
  std::size_t p = 2;
  bool frame = false;
  for (;;) {
    if (p + 4 > F.size()) return "a segment cut short" + At(p);
    if (static_cast<unsigned char>(F[p]) != 0xFF) return "no marker" + At(p);
    const unsigned marker = static_cast<unsigned char>(F[p + 1]);
    if (marker == 0xD9) return "EOI before any scan" + At(p);
    const std::uint32_t length = Be(F, p + 2, 2);
    if (length < 2 || p + 2 + length > F.size())
      return "a segment of length " + std::to_string(length) + " beyond the file" + At(p);
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      if (length < 8) return "a frame header too short" + At(p);
      // The height stands before the width in a frame header, so the two offsets look swapped
      // against the order of SizeMismatch's parameters.
      if (std::string e = SizeMismatch(Be(F, p + 7, 2), Be(F, p + 5, 2), Width, Height); !e.empty()) return e;
      frame = true;
    } else if (marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      return "a frame type the writer does not use" + At(p);
    }
    // A segment's length includes its own two bytes but not the two of the marker.
    p += 2 + length;
    if (marker != 0xDA) continue;
    if (!frame) return "a scan before the frame header" + At(p);
    // Entropy-coded data: 0xFF is followed by 0x00 (a stuffed byte) or a restart marker; another
    // marker ends the scan (a progressive picture has several).
    for (;; ++p) {
      // Needs two bytes in each turn, the possible 0xFF and the one behind it, so running out of
      // them means that the picture has no end marker.
      if (p + 1 >= F.size()) return "entropy-coded data without EOI";
      if (static_cast<unsigned char>(F[p]) != 0xFF) continue;
      const unsigned next = static_cast<unsigned char>(F[p + 1]);
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        ++p;
        continue;
      }
      // Leaves p on the marker that ended the scan. Unless it is EOI, the outer loop reads it as
      // the next segment, and frame stays set for further scans.
      break;
    }
    if (static_cast<unsigned char>(F[p + 1]) == 0xD9) {
      if (p + 2 != F.size()) return "bytes after EOI" + At(p + 2);
      return {};
    }
  }
}

// ---- texts as written ----

std::string WebText(std::string_view Utf8) {
  // With these rules "Ł & ó" is expected as &#x141; &amp; and the byte F3, with a space between
  // them. The three markup characters are escaped, and quotes are left as they are.
  std::string out;
  for (char32_t c : CodePoints(Utf8)) {
    const int b = Cp1252Byte(c);
    if (b == '&') {
      out += "&amp;";
    } else if (b == '<') {
      out += "&lt;";
    } else if (b == '>') {
      out += "&gt;";
    } else if (b >= 0) {
      out += static_cast<char>(b);
    } else {
      char ref[16];
      // The longest reference, &#x10FFFF;, has 10 characters and fits the buffer with its
      // terminating zero.
      std::snprintf(ref, sizeof ref, "&#x%X;", static_cast<unsigned>(c));
      out += ref;
    }
  }
  return out;
}

// Like WebText but without escaping, since the host's texts are HTML already and their markup must
// stay. CheckWebPage compares these strings with the bytes in the page, so both have to follow the
// same character rules.
std::string HostHTMLText(std::string_view Utf8) {
  std::string out;
  for (char32_t c : CodePoints(Utf8)) {
    const int b = Cp1252Byte(c);
    if (b >= 0) {
      out += static_cast<char>(b);
    } else {
      char ref[16];
      std::snprintf(ref, sizeof ref, "&#x%X;", static_cast<unsigned>(c));
      out += ref;
    }
  }
  return out;
}

std::vector<std::string> RTFTextLines(std::string_view Utf8) {
  // Starts with one line, so an empty text gives one empty string. The lines are returned
  // separately and searched for one by one, which leaves open what the writer puts between them.
  std::vector<std::string> lines(1);
  const std::u32string cps = CodePoints(Utf8);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const char32_t c = cps[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < cps.size() && cps[i + 1] == '\n') ++i;
      lines.emplace_back();
      continue;
    }
    std::string& s = lines.back();
    const int b = Cp1252Byte(c);
    if (b == '\\' || b == '{' || b == '}') {
      s += '\\';
      s += static_cast<char>(b);
    } else if (b >= 0 && b < 0x20) {
      // Controls go as two lower case hexadecimal digits, so a tab is expected as \'09. CR and LF
      // do not get here, as they have already started a new line.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\'%02x", static_cast<unsigned>(b));
      s += hex;
    } else if (b >= 0) {
      s += static_cast<char>(b);
    } else {
      // The double cast turns the unit into the signed 16-bit number that RTF uses, so 0x4E0A
      // stays 19978 and 0xDE00 becomes -8704.
      auto unit = [&](std::uint32_t U) {
        s += "\\u" + std::to_string(static_cast<std::int16_t>(static_cast<std::uint16_t>(U))) + "?";
      };
      if (c < 0x10000) {
        unit(c);
      } else {
        unit(0xD800 + ((c - 0x10000) >> 10));
        unit(0xDC00 + ((c - 0x10000) & 0x3FF));
      }
    }
  }
  return lines;
}

std::string SheetText(std::string_view Utf8, std::size_t MaxBytes) {
  std::string out;
  const std::u32string cps = CodePoints(Utf8);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    // CR LF becomes a single space, while a CR or LF standing alone is kept as its own byte.
    if (cps[i] == '\r' && i + 1 < cps.size() && cps[i + 1] == '\n') {
      out += ' ';
      ++i;
      continue;
    }
    const int b = Cp1252Byte(cps[i]);
    out += b >= 0 ? static_cast<char>(b) : '?';
  }
  // The text has one byte per character by now, so a cut at any byte leaves whole characters. It
  // comes after the CR LF pairs were joined, which therefore count once towards the limit.
  if (out.size() > MaxBytes) out.resize(MaxBytes);
  return out;
}

std::string WorkbookText(std::string_view Utf8) {
  std::string out;
  std::u32string cps = CodePoints(Utf8);
  // The cut is made in code points and before the CR LF pairs are joined, so a pair counts twice
  // towards the limit here, unlike in SheetText.
  if (cps.size() > 32767) cps.resize(32767);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const char32_t c = cps[i];
    if (c == '\r' && i + 1 < cps.size() && cps[i + 1] == '\n') {
      out += ' ';
      ++i;
    } else if (c == 0 || (c >= 0x80 && c < 0xA0) || c == 0xFFFE || c == 0xFFFF) {
      // Other control characters are kept, since CheckWorkbook has turned their _xHHHH_ escapes
      // back into characters before the comparison. U+FFFE and U+FFFF are not allowed in XML at
      // all.
      out += '?';
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::string MissingText(std::string_view Output, const std::vector<std::string>& Expected) {
  // An empty text is found in whatever output there is. Repeats are not counted, so two runs with
  // the same text are satisfied by one occurrence.
  for (const std::string& e : Expected)
    if (Output.find(e) == std::string_view::npos) return Quoted(e);
  return {};
}

namespace {
std::string ReadFile(const std::string& File) {
  std::string bytes;
  // A file that cannot be opened gives an empty string and no error of its own, just like an empty
  // file.
  if (std::FILE* f = std::fopen(File.c_str(), "rb")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}
}  // namespace

std::string CheckExport(std::string_view FilterName, const std::vector<std::string>& Files,
                        const TExportGiven& Given) {
  const std::string_view format = FilterName;
  std::string all;  // the text formats' pages, one after the other
  std::vector<std::string> cells;
  for (const std::string& file : Files) {
    const std::string bytes = ReadFile(file);
    std::string e;
    // A web export may list picture files beside its pages, and these are told apart by their
    // first bytes and not by their names.
    const bool picture = bytes.starts_with("\x89PNG") || bytes.starts_with("\xFF\xD8\xFF");
    if ((format == "HTML File" || format == "CSS2 File") && picture) {
      // A picture file beside the pages: the report's picture, unchanged, so a picture taken.
      try {
        velto::TPicture::FromBytes(bytes);
      } catch (const velto::EInvalidPicture& error) {
        e = std::string("a picture file that is no picture: ") + error.what();
      }
    } else if (format == "HTML File" || format == "CSS2 File") {
      e = CheckWebPage(bytes, Given.Controls, Given.HostHTML);
      all += bytes;
    } else if (format == "RTF File") {
      e = CheckRTF(bytes);
      all += bytes;
    } else if (format == "Adobe PDF File") {
      e = CheckPDF(bytes);
    } else if (format == "Excel File") {
      e = CheckBIFF4(bytes, cells);
    } else if (format == "Lotus 123 File" || format == "Quattro File") {
      e = CheckLotus(bytes, format == "Quattro File", cells);
    } else if (format == "Excel Workbook") {
      e = CheckWorkbook(bytes, cells);
    } else {
      // What is left are the picture formats. A format name that matches none of the others ends
      // up at CheckJPEG, so a new format needs a branch of its own above.
      const std::int32_t w = PaperPixels(Given.PaperWidth), h = PaperPixels(Given.PaperHeight);
      e = format == "Bitmap File" ? CheckBMP(bytes, w, h)
          : format == "PNG File"  ? CheckPNG(bytes, w, h)
                                  : CheckJPEG(bytes, w, h);
    }
    if (!e.empty()) return file + ": " + e;
  }
  // A job that wrote nothing passes, and the messages below can rely on there being a first file
  // to name.
  if (Files.empty()) return {};
  // Every run's text, as the format holds it.
  std::vector<std::string> expected;
  const bool numbers = Given.NumbersOn;
  for (const std::string& text : Given.Texts) {
    if (format == "HTML File" || format == "CSS2 File") {
      expected.push_back(WebText(text));
    } else if (format == "RTF File") {
      for (std::string& line : RTFTextLines(text)) expected.push_back(std::move(line));
    } else if (format == "Excel File" || format == "Lotus 123 File" || format == "Quattro File" ||
               format == "Excel Workbook") {
      // A text that reads as a number or a date may have become one.
      if (numbers && text.find_first_of("0123456789") != std::string::npos) continue;
      // The limits follow from the record layouts. A record length has 16 bits, so at most 65535:
      // the LABEL of the Excel file spends 8 of these on other fields and leaves 65527, that of
      // WK1 spends 7 and leaves 65528. WQ1 counts its text in one byte, hence 255.
      const std::size_t max = format == "Excel File" ? 65527 : format == "Quattro File" ? 255 : 65528;
      expected.push_back(format == "Excel Workbook" ? WorkbookText(text) : SheetText(text, max));
    }
  }
  const bool sheet = format == "Excel File" || format == "Lotus 123 File" || format == "Quattro File" ||
                     format == "Excel Workbook";
  if (sheet) {
    // A sheet's every text is one cell's whole text.
    std::string joined;
    // Zero bytes around the cells turn the search into a comparison of whole cells. The cells "ab"
    // and "c" give \0ab\0c\0, in which \0ab\0 is found but \0a\0 is not, although "a" occurs in a
    // cell.
    for (const std::string& c : cells) joined += '\0' + c;
    joined += '\0';
    for (std::string& e : expected) e = '\0' + e + '\0';
    all = std::move(joined);
  }
  // For the PDF and picture formats both all and expected are empty, so those exports are checked
  // for their structure and not for their texts.
  if (std::string missing = MissingText(all, expected); !missing.empty())
    return Files.front() + ": a run's text, written as the format holds it, is missing: " + missing;
  return {};
}

}  // namespace velto::fuzz
