// The object writer of one PDF file: the only way bytes reach the file. It hands out object
// numbers, frames each object, counts the bytes on their way (TCountingSink) and records every
// object's offset for the cross-reference table (TXRefTable), which it writes at the end with the
// trailer.
//
// The file is written once, front to back, and never sought back. An object is opened, given its
// lines and closed before the next one opens: objects do not nest. Every line of an object gets
// its CR LF here; a stream's bytes go as they are. What a stream's bytes are (compressed or not)
// and how the table is written (a table or a stream of its own) are this writer's business alone,
// so the writers of pages and fonts never see offsets.
//
// Its options (TPDFWriterOptions) choose the file's structure. With none set, every byte goes to
// the file as it is written, and the file is a PDF 1.2 one with a cross-reference table (the bytes
// of pdf.compress=no). With
// CompressStreams, every stream that the caller hands over as plain bytes is Flate-compressed (on
// Threads threads: a queue of pending pieces, TPieceQueue, keeps the file in the order of the
// calls). With ObjectStreams, every object that is not a stream goes into an object stream of up
// to ObjectsPerStream objects, and the table becomes a cross-reference stream (PDF 1.5). Offsets
// are counted as the bytes reach the file, whatever waits in the queue.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/pdf/counting_sink.h"
#include "formats/pdf/pdf_compress.h"
#include "formats/pdf/pdf_stream_queue.h"
#include "formats/pdf/xref_table.h"

namespace velto {

struct TPDFWriterOptions {
  // Streams given as plain bytes are Flate-compressed.
  bool CompressStreams = false;
  // Objects that are not streams go into object streams, the table into a cross-reference stream.
  bool ObjectStreams = false;
  // Threads that compress the streams (1: the caller's own).
  unsigned Threads = 1;
  int Level = DefaultFlateLevel;
  // Objects gathered into one object stream.
  std::int32_t ObjectsPerStream = 100;
  // Both halves of the trailer's /ID, 16 bytes; otherwise a digest of the file's bytes, made as the
  // table is written.
  std::string FileID;
  // With object streams: the minor version the header states, 5 or later (an encrypted file
  // states 7, which its encryption needs).
  int HeaderMinor = 5;
};

// What every stream's final bytes pass through just before they are framed and written (after
// compression; the cross-reference stream excepted): its object number and its bytes, which it may
// change, length and all. Called on the thread that writes the file, in the order of the file.
using TStreamHook = std::function<void(std::int32_t ObjNo, std::string& Bytes)>;

class TPDFObjectWriter {
 public:
  // Writes into File, which must outlive the writer and start empty; FileName names it in errors.
  // Numbers are handed out from FirstFreeObj upward.
  TPDFObjectWriter(TStream& File, std::string FileName, std::int32_t FirstFreeObj,
                   TPDFWriterOptions Options = {});
  ~TPDFObjectWriter();
  TPDFObjectWriter(const TPDFObjectWriter&) = delete;
  TPDFObjectWriter& operator=(const TPDFObjectWriter&) = delete;

  // Hands out the next free object number. Every number handed out must be written as an object
  // before the cross-reference table, so that the table has no gaps.
  std::int32_t NewObject() { return NextObjNo++; }
  // Hands out numbers from ObjNo on from now.
  void SetNextObject(std::int32_t ObjNo) { NextObjNo = ObjNo; }

  const TPDFWriterOptions& Options() const { return Opts; }
  // Sets the hook every stream's bytes pass through (none: they go as they are), before anything
  // is written: with a hook every stream is held whole, so IndirectLengths turns false.
  void SetStreamHook(TStreamHook Hook);
  // An object of one line outside any object stream, whatever the options, and past the stream
  // hook: the encryption dictionary, which a reader must read before it can decrypt anything.
  void WritePlainObject(std::int32_t ObjNo, std::string_view Line);
  // Names EncryptObj as the file's encryption dictionary (/Encrypt) in the trailer.
  void SetEncryption(std::int32_t EncryptObj) { EncryptionObj = EncryptObj; }

  // The header line, "%PDF-1.2", or with object streams "%PDF-1.5" (or the later HeaderMinor) and
  // a comment of four bytes beyond ASCII, which tells programs that the file is binary: the first
  // bytes of the file.
  void WriteHeader();
  // The minor version that the header states: 2, or with object streams 5 or HeaderMinor.
  int HeaderVersion() const { return Opts.ObjectStreams ? std::max(5, Opts.HeaderMinor) : 2; }
  // Begins object ObjNo at the start of the next line: records its offset for the cross-reference
  // table and writes "ObjNo 0 obj".
  void OpenObject(std::int32_t ObjNo);
  // The same for an object that must stand on its own in the file even with object streams (a
  // file's encryption dictionary).
  void OpenObjectOutsideStreams(std::int32_t ObjNo);
  // A line of the open object: Line and CR LF.
  void WriteLine(std::string_view Line) {
    if (Buffer) {
      Buffer->append(Line);
      Buffer->append("\r\n");
      return;
    }
    File.Write(Line);
    File.Write("\r\n");
  }
  // Ends the open object: "endobj".
  void CloseObject();

  // A stream object whose bytes are known whole: /Length and Extra entries in its dictionary
  // ("<< /Length n" Extra " >>"), then the bytes and a line end before "endstream". Plain bytes
  // are compressed when the options say so ("/Filter /FlateDecode" before Extra); Encoded bytes
  // (Extra names their filter) go as they are.
  void WriteStreamObject(std::int32_t ObjNo, std::string_view Extra, std::string_view Bytes,
                         bool Encoded = false);
  // Begins a stream object whose bytes are written as they come (a page's content): its
  // dictionary names LengthObj for its length, which CloseStream writes as an object of its own.
  // When IndirectLengths is false the stream is held whole and states its length itself, and
  // LengthObj is ignored (pass 0: no number is needed).
  void OpenStream(std::int32_t ObjNo, std::int32_t LengthObj);
  // Whether OpenStream's streams state their length in an object of their own: only when bytes go
  // to the file as they come.
  bool IndirectLengths() const { return !Queued(); }
  // Bytes of the open stream, each line with its own CR LF; the last byte is a line end.
  void WriteStreamBytes(std::string_view Bytes) {
    if (Buffer)
      Buffer->append(Bytes);
    else
      File.Write(Bytes);
  }
  // Ends the open stream ("endstream", "endobj") and writes its length object. The stated length
  // ends at the CR of the last line; its LF is the line end before "endstream". A stream that is
  // compressed, or passes through the hook, is held whole until here, and its length is its bytes'.
  void CloseStream();

  // The cross-reference table, one in-use entry per object in number order. Raises ERangeError
  // when an offset needs more than ten digits. With object streams, the last object stream is
  // written first, and every piece still waiting; the table is then written by WriteTrailer.
  void WriteCrossRef();
  // The trailer after WriteCrossRef: the catalog Root, the information Info, the size, the table's
  // offset and "%%EOF", which ends the file with no line end. With object streams, the
  // cross-reference stream, which holds the trailer's entries, /ID among them.
  void WriteTrailer(std::int32_t Root, std::int32_t Info);
  // Entries the trailer (or the cross-reference stream's dictionary) adds after /Info, each
  // beginning with a space (" /Encrypt 9 0 R").
  void SetTrailerEntries(std::string Entries) { TrailerEntries = std::move(Entries); }

  // The PDF version the file needs, as its minor number: 2, the header's 1.2, unless something
  // written needs more. The header is the file's first line, written before anything is known of
  // the pages: a file that needs more says so in its catalog's /Version, written anew in an update
  // of the file once it is complete.
  void RequireVersion(int Minor) { Version = std::max(Version, Minor); }
  int RequiredVersion() const { return Version; }
  // After WriteTrailer: begins an incremental update of the file, whose objects (written with
  // OpenObject and CloseObject, as before) replace those of the same numbers. WriteCrossRef then
  // writes the update's section of the table, and WriteTrailer its trailer, which points back at
  // the table before it.
  void BeginUpdate();

  // Bytes written so far: the offset at which the next line begins (with compression or object
  // streams, where the pieces waiting in the queue will begin).
  std::int64_t Position() const { return File.Size(); }
  // The records of the objects written so far.
  TXRefTable& CrossReference() { return XRefEntries; }
  const std::string& FileName() const { return Name; }

 private:
  // The cross-reference section of an update: the free entry and the update's objects.
  void WriteUpdateCrossRef();
  // Whether bytes wait in pieces (compression, object streams or a hook) instead of going to the
  // file as they come.
  bool Queued() const { return Queue != nullptr; }
  // Queues the object of Buffer (a plain one) or moves it into the object stream.
  void EndBufferedObject();
  // Queues a stream's data, to be compressed when Compress is set.
  void QueueStream(std::int32_t ObjNo, std::string Entries, std::string Data, bool Compress);
  // Adds the body of ObjNo (its lines, each with CR LF) to the object stream being gathered; the
  // stream is queued once full.
  void AddToObjectStream(std::int32_t ObjNo, std::string_view Body);
  // Queues the object stream being gathered, if it holds any object.
  void QueueObjectStream();
  // Bytes to the file, counted, and into the digest of the /ID.
  void Emit(std::string_view Bytes);
  // Writes a complete piece to the file (the queue's Write).
  void WritePiece(TPendingPiece& Piece);
  // The cross-reference stream and the end of the file.
  void WriteCrossRefStream(std::int32_t Root, std::int32_t Info);

  TCountingSink File;
  std::string Name;
  TXRefTable XRefEntries;  // one record per object written
  std::int32_t NextObjNo;
  std::int32_t LengthObj = 0;    // the open stream's length object
  std::int64_t StreamStart = 0;  // offset of the open stream's first byte
  std::int64_t XRefPos = 0;      // offset of the line "xref"
  std::int64_t XRefCount = 0;    // records in the cross-reference table as written
  int Version = 2;
  std::int64_t PrevXRefPos = -1;  // in an update: the offset of the table before it
  std::int64_t FileSize = 0;      // in an update: the /Size of the file before it

  TPDFWriterOptions Opts;
  TStreamHook StreamHook;
  std::int32_t EncryptionObj = 0;       // the trailer's /Encrypt, 0 for none
  std::unique_ptr<TPieceQueue> Queue;   // when bytes wait in pieces
  std::string* Buffer = nullptr;        // where the lines of the open object go, when not the file
  std::unique_ptr<TPendingPiece> Open;  // the open object or stream, when queued
  // The object stream being gathered: each object's number and the offset of its body in Bodies.
  std::vector<std::pair<std::int32_t, std::size_t>> Gathered;
  std::string Bodies;
  bool OpenOutside = false;  // the open object stands outside the object streams
  std::string TrailerEntries;
  // A digest of the bytes written, for the file's /ID.
  std::uint64_t Digest = 14695981039346656037ull;
};

}  // namespace velto
