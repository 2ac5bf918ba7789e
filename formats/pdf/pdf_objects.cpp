#include "formats/pdf/pdf_objects.h"

#include <utility>
#include <vector>

#include "formats/pdf/pdf_syntax.h"
#include "platform/classlib/number_format.h"

namespace velto {

TPDFObjectWriter::TPDFObjectWriter(TStream& File, std::string FileName, std::int32_t FirstFreeObj)
    : File(File), Name(std::move(FileName)), NextObjNo(FirstFreeObj) {}

void TPDFObjectWriter::WriteHeader() { WriteLine("%PDF-1.2"); }

void TPDFObjectWriter::OpenObject(std::int32_t ObjNo) {
  XRefEntries.Add(ObjNo, Position());
  std::string head = IntToStr(ObjNo);
  head += " 0 obj";
  WriteLine(head);
}

void TPDFObjectWriter::CloseObject() { WriteLine("endobj"); }

void TPDFObjectWriter::WriteStreamObject(std::int32_t ObjNo, std::string_view Extra, std::string_view Bytes) {
  OpenObject(ObjNo);
  std::string dictionary = "<< /Length ";
  AppendInt(dictionary, static_cast<std::int64_t>(Bytes.size()));
  dictionary += Extra;
  dictionary += " >>";
  WriteLine(dictionary);
  WriteLine("stream");
  File.Write(Bytes);
  WriteLine("");
  WriteLine("endstream");
  CloseObject();
}

void TPDFObjectWriter::OpenStream(std::int32_t ObjNo, std::int32_t Length) {
  OpenObject(ObjNo);
  WriteLine(RefLine("<< /Length ", Length, " >> "));
  WriteLine("stream");
  LengthObj = Length;
  StreamStart = Position();
}

void TPDFObjectWriter::CloseStream() {
  const std::int64_t length = Position() - StreamStart - 1;
  WriteLine("endstream");
  CloseObject();
  OpenObject(LengthObj);
  WriteLine(IntToStr(length));
  CloseObject();
}

void TPDFObjectWriter::WriteCrossRef() {
  XRefPos = Position();
  const std::int64_t count = XRefEntries.Count();
  if (PrevXRefPos >= 0) {
    WriteUpdateCrossRef();
    return;
  }
  WriteLine("xref");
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
  for (std::size_t i = 0; i < records.size();) {
    std::size_t j = i + 1;
    while (j < records.size() && records[j].first == records[j - 1].first + 1) ++j;
    WriteLine(IntToStr(records[i].first) + " " + IntToStr(static_cast<std::int64_t>(j - i)));
    for (; i < j; ++i) WriteLine(CrossRefLine(records[i].second, Name));
  }
}

void TPDFObjectWriter::BeginUpdate() {
  File.Write("\r\n");  // the line end of "%%EOF"
  PrevXRefPos = XRefPos;
  FileSize = XRefCount + 1;
  XRefEntries.Clear();
}

void TPDFObjectWriter::WriteTrailer(std::int32_t Root, std::int32_t Info) {
  WriteLine("trailer");
  WriteLine(RefLine("<< /Root ", Root, " "));
  WriteLine(RefLine("/Info ", Info, " "));
  if (PrevXRefPos >= 0) WriteLine("/Prev " + IntToStr(PrevXRefPos) + " ");
  WriteLine("/Size " + IntToStr(PrevXRefPos >= 0 ? FileSize : XRefCount + 1) + " >> ");
  WriteLine("startxref");
  WriteLine(IntToStr(XRefPos));
  File.Write("%%EOF");  // the last line has no line end
}

}  // namespace velto
