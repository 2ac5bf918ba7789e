/*
 * Writes the objects of a PDF file, its cross-reference data and its trailer, in one of two modes.
 * Without a queue, lines go straight to the file and an object's offset is recorded as it opens.
 * With a queue (for compression, object streams or a stream hook), an object is built in Open and
 * handed over when it closes, and WritePiece records the offset as it writes. With object streams,
 * ordinary objects are first gathered into a shared stream. WriteCrossRef must follow the last
 * object, and WriteTrailer must follow WriteCrossRef.
 */
#include "formats/pdf/pdf_objects.h"

#include <utility>
#include <vector>

#include "formats/pdf/pdf_syntax.h"
#include "platform/classlib/number_format.h"

namespace velto {

namespace {
// SplitMix64's finaliser: spreads the digest's bits for the second half of the /ID.
std::uint64_t Mix(std::uint64_t X) {
  X = (X ^ (X >> 30)) * 0xbf58476d1ce4e5b9ull;
  X = (X ^ (X >> 27)) * 0x94d049bb133111ebull;
  return X ^ (X >> 31);
}

// Gives 16 digits whatever the value, leading zeros included, so the two halves of the /ID make 32
// digits, or 16 bytes.
void AppendHex64(std::string& Out, std::uint64_t X) {
  static const char digits[] = "0123456789ABCDEF";
  for (int shift = 60; shift >= 0; shift -= 4) Out += digits[(X >> shift) & 15];
}

// The bytes an unsigned value needs, at least one.
int BytesFor(std::uint64_t X) {
  // 255 needs one byte, 256 two and 70000 three; 0 still gets one.
  int n = 1;
  while (X >>= 8) ++n;
  return n;
}

void AppendBigEndian(std::string& Out, std::uint64_t X, int Bytes) {
  for (int b = Bytes - 1; b >= 0; --b) Out += static_cast<char>((X >> (8 * b)) & 0xFF);
}
}  // namespace

TPDFObjectWriter::TPDFObjectWriter(TStream& File, std::string FileName, std::int32_t FirstFreeObj,
                                   TPDFWriterOptions Options)
    : File(File), Name(std::move(FileName)), NextObjNo(FirstFreeObj), Opts(std::move(Options)) {
  if (Opts.ObjectsPerStream < 1) Opts.ObjectsPerStream = 1;
  if (Opts.CompressStreams || Opts.ObjectStreams)
    Queue = std::make_unique<TPieceQueue>(Opts.Threads, [this](TPendingPiece& Piece) { WritePiece(Piece); });
}

TPDFObjectWriter::~TPDFObjectWriter() = default;

void TPDFObjectWriter::SetStreamHook(TStreamHook Hook) {
  // To be set between objects: one opened without the queue and closed with it would find no piece
  // in Open.
  StreamHook = std::move(Hook);
  // The hook sees each stream whole.
  if (StreamHook && !Queue)
    Queue = std::make_unique<TPieceQueue>(Opts.Threads, [this](TPendingPiece& Piece) { WritePiece(Piece); });
}

void TPDFObjectWriter::Emit(std::string_view Bytes) {
  File.Write(Bytes);
  // The digest serves only the /ID that WriteCrossRefStream makes, so a file with a classic table
  // does without it.
  if (!Opts.ObjectStreams) return;
  // FNV-1a over every byte of the file, for its /ID.
  std::uint64_t h = Digest;
  for (unsigned char c : Bytes) h = (h ^ c) * 1099511628211ull;
  Digest = h;
}

void TPDFObjectWriter::WriteHeader() {
  if (!Opts.ObjectStreams) {
    WriteLine("%PDF-1.2");
    return;
  }
  // The comment line of four bytes above 0x7F marks the file as binary, so that transfer tools do
  // not treat it as text.
  Emit("%PDF-1." + IntToStr(HeaderVersion()) + "\r\n%\xE2\xE3\xCF\xD3\r\n");
}

void TPDFObjectWriter::OpenObjectOutsideStreams(std::int32_t ObjNo) {
  OpenObject(ObjNo);
  if (!Queued() || !Opts.ObjectStreams) return;
  // Set after OpenObject, which clears it. CloseObject reads it to send the object to the queue
  // instead of an object stream, which is why the "obj" line that OpenObject left out is put back
  // here.
  OpenOutside = true;
  Open->Bytes = IntToStr(ObjNo) + " 0 obj\r\n";
}

// One object is open at a time: in queued mode a second call before CloseObject would replace Open
// and lose the first object's bytes.
void TPDFObjectWriter::OpenObject(std::int32_t ObjNo) {
  if (Queued()) {
    Open = std::make_unique<TPendingPiece>();
    Open->ObjNo = ObjNo;
    Buffer = &Open->Bytes;
    OpenOutside = false;
    // In an object stream an object is its body alone.
    if (!Opts.ObjectStreams) Open->Bytes = IntToStr(ObjNo) + " 0 obj\r\n";
    return;
  }
  // Taken before the head is written, as the table must point at the first byte of "N 0 obj".
  XRefEntries.Add(ObjNo, Position());
  std::string head = IntToStr(ObjNo);
  head += " 0 obj";
  WriteLine(head);
}

void TPDFObjectWriter::WritePlainObject(std::int32_t ObjNo, std::string_view Line) {
  if (!Queued()) {
    OpenObject(ObjNo);
    WriteLine(Line);
    CloseObject();
    return;
  }
  // Builds a piece of its own and leaves Open and Buffer alone, so in queued mode this may be
  // called while another object is open. The object never goes into an object stream, even where
  // the file has them.
  auto piece = std::make_unique<TPendingPiece>();
  piece->ObjNo = ObjNo;
  piece->Bytes = IntToStr(ObjNo) + " 0 obj\r\n";
  piece->Bytes += Line;
  piece->Bytes += "\r\nendobj\r\n";
  Queue->Add(std::move(piece));
}

void TPDFObjectWriter::CloseObject() {
  if (!Queued()) {
    WriteLine("endobj");
    return;
  }
  // Buffer points into the piece, which is about to be handed on, so it is cleared first.
  Buffer = nullptr;
  std::unique_ptr<TPendingPiece> piece = std::move(Open);
  if (Opts.ObjectStreams && !OpenOutside) {
    AddToObjectStream(piece->ObjNo, piece->Bytes);
    return;
  }
  piece->Bytes += "endobj\r\n";
  Queue->Add(std::move(piece));
}

void TPDFObjectWriter::WriteStreamObject(std::int32_t ObjNo, std::string_view Extra, std::string_view Bytes,
                                         bool Encoded) {
  // Encoded data is queued without compression: either it already has its filter, named in Extra,
  // or it has to stay readable.
  if (Queued()) {
    QueueStream(ObjNo, std::string(Extra), std::string(Bytes), Opts.CompressStreams && !Encoded);
    return;
  }
  OpenObject(ObjNo);
  std::string dictionary = "<< /Length ";
  AppendInt(dictionary, static_cast<std::int64_t>(Bytes.size()));
  dictionary += Extra;
  dictionary += " >>";
  WriteLine(dictionary);
  WriteLine("stream");
  File.Write(Bytes);
  // Ends the data's last line so that "endstream" starts its own. This line end is not part of
  // /Length.
  WriteLine("");
  WriteLine("endstream");
  CloseObject();
}

void TPDFObjectWriter::QueueStream(std::int32_t ObjNo, std::string Entries, std::string Data, bool Compress) {
  auto piece = std::make_unique<TPendingPiece>();
  piece->ObjNo = ObjNo;
  piece->Stream = true;
  piece->Compress = Compress;
  piece->Level = Opts.Level;
  piece->Entries = std::move(Entries);
  piece->Bytes = std::move(Data);
  Queue->Add(std::move(piece));
}

void TPDFObjectWriter::OpenStream(std::int32_t ObjNo, std::int32_t Length) {
  if (Queued()) {
    // The stream is held whole, so its dictionary states its length: no length object.
    Open = std::make_unique<TPendingPiece>();
    Open->ObjNo = ObjNo;
    Buffer = &Open->Bytes;
    return;
  }
  OpenObject(ObjNo);
  WriteLine(RefLine("<< /Length ", Length, " >> "));
  WriteLine("stream");
  // Kept for CloseStream, which writes the length under this number. The dictionary above already
  // refers to it, though the length is not known yet.
  LengthObj = Length;
  StreamStart = Position();
}

void TPDFObjectWriter::CloseStream() {
  if (Queued()) {
    Buffer = nullptr;
    std::unique_ptr<TPendingPiece> piece = std::move(Open);
    QueueStream(piece->ObjNo, {}, std::move(piece->Bytes), Opts.CompressStreams);
    return;
  }
  const std::int64_t length = Position() - StreamStart - 1;
  WriteLine("endstream");
  CloseObject();
  OpenObject(LengthObj);
  WriteLine(IntToStr(length));
  CloseObject();
}

void TPDFObjectWriter::AddToObjectStream(std::int32_t ObjNo, std::string_view Body) {
  // The offset is the size of Bodies before this body is added: after a first body of 20 bytes,
  // the second starts at 20.
  Gathered.push_back({ObjNo, Bodies.size()});
  Bodies += Body;
  if (static_cast<std::int32_t>(Gathered.size()) >= Opts.ObjectsPerStream) QueueObjectStream();
}

void TPDFObjectWriter::QueueObjectStream() {
  if (Gathered.empty()) return;
  // Numbered when it is complete, so that gathering objects takes no number from those that the
  // writers of pages reserve in a row.
  const std::int32_t stream = NewObject();
  // The data begins with pairs of object number and offset, followed by the bodies. Objects 7 and
  // 9, the first 20 bytes long, give "7 0 9 20" and a line end: 10 bytes, so /First is 10.
  std::string data;
  for (std::size_t i = 0; i < Gathered.size(); ++i) {
    // A gathered object has no file offset of its own: its entry holds the stream's number and its
    // index there. The stream's own offset is recorded when WritePiece writes it.
    XRefEntries.Add(Gathered[i].first, TXRefTable::StreamPlace(stream, static_cast<std::int32_t>(i)));
    if (i > 0) data += ' ';
    AppendInt(data, Gathered[i].first);
    data += ' ';
    AppendInt(data, static_cast<std::int64_t>(Gathered[i].second));
  }
  data += "\r\n";
  std::string entries = " /Type /ObjStm /N ";
  AppendInt(entries, static_cast<std::int64_t>(Gathered.size()));
  entries += " /First ";
  // Has to be taken before the bodies are added, as /First is the length of the pairs alone.
  AppendInt(entries, static_cast<std::int64_t>(data.size()));
  data += Bodies;
  Gathered.clear();
  Bodies.clear();
  QueueStream(stream, std::move(entries), std::move(data), Opts.CompressStreams);
}

// Runs when the queue hands a piece over for writing. Only now is the piece's place in the file
// known, so offsets are recorded here and not when the object is closed.
void TPDFObjectWriter::WritePiece(TPendingPiece& Piece) {
  if (!Piece.Stream) {
    // A piece numbered 0 is bytes that are no object and gets no entry.
    if (Piece.ObjNo != 0) XRefEntries.Add(Piece.ObjNo, Position());
    Emit(Piece.Bytes);
    return;
  }
  // Comes before the length is taken, so that /Length fits the bytes as the hook leaves them.
  // Nothing is compressed from here on: where Compress is set, the bytes have already been
  // deflated and the hook sees them in that form.
  if (StreamHook) StreamHook(Piece.ObjNo, Piece.Bytes);
  XRefEntries.Add(Piece.ObjNo, Position());
  std::string head = IntToStr(Piece.ObjNo);
  head += " 0 obj\r\n<< /Length ";
  AppendInt(head, static_cast<std::int64_t>(Piece.Bytes.size()));
  if (Piece.Compress) head += " /Filter /FlateDecode";
  head += Piece.Entries;
  head += " >>\r\nstream\r\n";
  Emit(head);
  Emit(Piece.Bytes);
  Emit("\r\nendstream\r\nendobj\r\n");
}

void TPDFObjectWriter::WriteCrossRef() {
  if (Queued()) {
    // The last object stream is usually not full and still has to be queued. The flush then writes
    // all that waits, without which the table would lack offsets.
    QueueObjectStream();
    Queue->Flush();
    if (Opts.ObjectStreams) return;  // the table is a stream, which WriteTrailer writes
  }
  XRefPos = Position();
  const std::int64_t count = XRefEntries.Count();
  if (PrevXRefPos >= 0) {
    WriteUpdateCrossRef();
    return;
  }
  WriteLine("xref");
  // The extra entry is the free entry 0, so five objects give "0 6". An entry's place in this
  // single section is its object number, so the numbers must run from 1 without a gap.
  WriteLine("0 " + IntToStr(count + 1));
  WriteLine("0000000000 65535 f");
  // By number, not as text, so that numbers of seven digits and more keep their order.
  XRefEntries.ForEachInOrder(
      [this](std::int32_t, std::int64_t Offset) { WriteLine(CrossRefLine(Offset, Name)); });
  XRefCount = count;
}

void TPDFObjectWriter::WriteUpdateCrossRef() {
  // The free entry, then a subsection for each stretch of consecutive numbers.
  std::vector<std::pair<std::int32_t, std::int64_t>> records;
  XRefEntries.ForEachInOrder([&](std::int32_t ObjNo, std::int64_t Offset) {
    records.push_back({ObjNo, Offset});
  });
  WriteLine("xref");
  WriteLine("0 1");
  WriteLine("0000000000 65535 f");
  // Objects 3, 4 and 9 give the subsections "3 2" and "9 1", each followed by its entries.
  for (std::size_t i = 0; i < records.size();) {
    std::size_t j = i + 1;
    while (j < records.size() && records[j].first == records[j - 1].first + 1) ++j;
    WriteLine(IntToStr(records[i].first) + " " + IntToStr(static_cast<std::int64_t>(j - i)));
    for (; i < j; ++i) WriteLine(CrossRefLine(records[i].second, Name));
  }
}

void TPDFObjectWriter::BeginUpdate() {
  File.Write("\r\n");  // the line end of "%%EOF"
  // The table just written becomes the update's /Prev, and its size is kept for /Size. With the
  // entries cleared, the next table lists only objects written from here on; a reader finds the
  // others through /Prev.
  PrevXRefPos = XRefPos;
  FileSize = XRefCount + 1;
  XRefEntries.Clear();
}

void TPDFObjectWriter::WriteTrailer(std::int32_t Root, std::int32_t Info) {
  if (Opts.ObjectStreams) {
    WriteCrossRefStream(Root, Info);
    return;
  }
  WriteLine("trailer");
  WriteLine(RefLine("<< /Root ", Root, " "));
  WriteLine(RefLine("/Info ", Info, " ") + TrailerEntries);
  if (EncryptionObj != 0) WriteLine(RefLine("/Encrypt ", EncryptionObj, " "));
  if (PrevXRefPos >= 0) WriteLine("/Prev " + IntToStr(PrevXRefPos) + " ");
  WriteLine("/Size " + IntToStr(PrevXRefPos >= 0 ? FileSize : XRefCount + 1) + " >> ");
  WriteLine("startxref");
  WriteLine(IntToStr(XRefPos));
  File.Write("%%EOF");  // the last line has no line end
}

void TPDFObjectWriter::WriteCrossRefStream(std::int32_t Root, std::int32_t Info) {
  // Numbered before the size is read, so that the table counts and lists itself. The queue has
  // been flushed by WriteCrossRef, so the position is final.
  const std::int32_t self = NewObject();
  XRefPos = Position();
  XRefEntries.Add(self, XRefPos);
  const std::int32_t size = NextObjNo;
  // The middle field holds an offset or an object stream's number: as many bytes as the larger
  // needs. The last holds an index in an object stream (or the free entry's generation).
  const int middle = BytesFor(
      std::max<std::uint64_t>(static_cast<std::uint64_t>(XRefPos), static_cast<std::uint64_t>(size)));
  std::string data;
  // An entry is one byte of type, the middle field and two bytes more. A table at offset 70000
  // needs three middle bytes, which makes six bytes an entry.
  data.reserve(static_cast<std::size_t>(size) * static_cast<std::size_t>(middle + 3));
  auto entry = [&](int Type, std::uint64_t Field2, std::uint64_t Field3) {
    data += static_cast<char>(Type);
    AppendBigEndian(data, Field2, middle);
    AppendBigEndian(data, Field3, 2);
  };
  entry(0, 0, 65535);
  std::int32_t next = 1;
  XRefEntries.ForEachInOrder([&](std::int32_t ObjNo, std::int64_t Offset) {
    // A number handed out and never written is a free entry.
    for (; next < ObjNo; ++next) entry(0, 0, 0);
    std::int32_t stream = 0, index = 0;
    if (TXRefTable::InStream(Offset, stream, index))
      entry(2, static_cast<std::uint64_t>(stream), static_cast<std::uint64_t>(index));
    else
      entry(1, static_cast<std::uint64_t>(Offset), 0);
    next = ObjNo + 1;
  });
  // Numbers handed out after the last written object need entries too: without an /Index, the
  // table must hold one for every number from 0 up to /Size.
  for (; next < size; ++next) entry(0, 0, 0);
  std::string id;
  // A given ID is used only if it is exactly 16 bytes; with any other length the digest is taken.
  if (Opts.FileID.size() == 16) {
    static const char digits[] = "0123456789ABCDEF";
    for (unsigned char c : Opts.FileID) {
      id += digits[c >> 4];
      id += digits[c & 15];
    }
  } else {
    // A digest of the file's bytes, so that the same document written again has the same /ID.
    AppendHex64(id, Digest);
    AppendHex64(id, Mix(Digest ^ static_cast<std::uint64_t>(XRefPos)));
  }
  // Deflated before the head is built, because /Length must state the size as written.
  if (Opts.CompressStreams) data = FlateEncode(data, Opts.Level);
  std::string head = IntToStr(self);
  head += " 0 obj\r\n<< /Type /XRef /Size ";
  AppendInt(head, size);
  head += " /W [ 1 ";
  AppendInt(head, middle);
  head += " 2 ] ";
  head += RefLine("/Root ", Root, " ");
  head += RefLine("/Info ", Info);
  head += TrailerEntries;
  if (EncryptionObj != 0) head += RefLine(" /Encrypt ", EncryptionObj);
  head += " /ID [ <" + id + "> <" + id + "> ] /Length ";
  AppendInt(head, static_cast<std::int64_t>(data.size()));
  if (Opts.CompressStreams) head += " /Filter /FlateDecode";
  head += " >>\r\nstream\r\n";
  // Written directly and not through WritePiece, so the stream hook does not see it. PDF requires
  // that a cross-reference stream stays unencrypted, as a reader needs it to find the /Encrypt
  // entry.
  Emit(head);
  Emit(data);
  Emit("\r\nendstream\r\nendobj\r\nstartxref\r\n" + IntToStr(XRefPos) + "\r\n%%EOF");
}

}  // namespace velto
