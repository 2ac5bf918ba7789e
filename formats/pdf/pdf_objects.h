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
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/pdf/counting_sink.h"
#include "formats/pdf/xref_table.h"

namespace velto {

class TPDFObjectWriter {
 public:
  // Writes into File, which must outlive the writer and start empty; FileName names it in errors.
  // Numbers are handed out from FirstFreeObj upward.
  TPDFObjectWriter(TStream& File, std::string FileName, std::int32_t FirstFreeObj);
  TPDFObjectWriter(const TPDFObjectWriter&) = delete;
  TPDFObjectWriter& operator=(const TPDFObjectWriter&) = delete;

  // Hands out the next free object number. Every number handed out must be written as an object
  // before the cross-reference table, so that the table has no gaps.
  std::int32_t NewObject() { return NextObjNo++; }
  // Hands out numbers from ObjNo on from now.
  void SetNextObject(std::int32_t ObjNo) { NextObjNo = ObjNo; }

  // The header line, "%PDF-1.2": the first bytes of the file.
  void WriteHeader();
  // Begins object ObjNo at the start of the next line: records its offset for the cross-reference
  // table and writes "ObjNo 0 obj".
  void OpenObject(std::int32_t ObjNo);
  // A line of the open object: Line and CR LF.
  void WriteLine(std::string_view Line) {
    File.Write(Line);
    File.Write("\r\n");
  }
  // Ends the open object: "endobj".
  void CloseObject();

  // A stream object whose bytes are known whole: /Length and Extra entries in its dictionary
  // ("<< /Length n" Extra " >>"), then the bytes and a line end before "endstream".
  void WriteStreamObject(std::int32_t ObjNo, std::string_view Extra, std::string_view Bytes);
  // Begins a stream object whose bytes are written as they come (a page's content): its
  // dictionary names LengthObj for its length, which CloseStream writes as an object of its own.
  void OpenStream(std::int32_t ObjNo, std::int32_t LengthObj);
  // Bytes of the open stream, each line with its own CR LF; the last byte is a line end.
  void WriteStreamBytes(std::string_view Bytes) { File.Write(Bytes); }
  // Ends the open stream ("endstream", "endobj") and writes its length object. The stated length
  // ends at the CR of the last line; its LF is the line end before "endstream".
  void CloseStream();

  // The cross-reference table, one in-use entry per object in number order. Raises ERangeError
  // when an offset needs more than ten digits.
  void WriteCrossRef();
  // The trailer after WriteCrossRef: the catalog Root, the information Info, the size, the table's
  // offset and "%%EOF", which ends the file with no line end.
  void WriteTrailer(std::int32_t Root, std::int32_t Info);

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

  // Bytes written so far: the offset at which the next line begins.
  std::int64_t Position() const { return File.Size(); }
  // The records of the objects written so far.
  TXRefTable& CrossReference() { return XRefEntries; }
  const std::string& FileName() const { return Name; }

 private:
  // The cross-reference section of an update: the free entry and the update's objects.
  void WriteUpdateCrossRef();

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
};

}  // namespace velto
