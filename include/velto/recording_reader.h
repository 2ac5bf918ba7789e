// Reading report recordings from JSON.
//
// A recording comes in two forms. The document form (.json) is one object with the keys "paper",
// "fonts", "options" and "pages", in any order. The stream form (.jsonl, or standard input) has the
// same object without "pages" on its first line, then one page object a line; it is read a page at a
// time, so memory stays flat whatever the length of the stream. Blank lines are skipped.
//
//   {"paper": {"width": 2100, "height": 2970},                       tenths of a millimetre
//    "fonts": {"body": {"name": "Arial", "size": 10, "style": ["bold"], "color": "#000000"}},
//    "options": {"html": {"title": "Sales"}},
//    "pages": [{"runs": [{"x": 100, "y": 150, "text": "Total", "font": "body",
//                         "background": "#FFFFFF", "align": "left"}]}]}
//
// Every key is optional except a run's "x", "y" and "text". A run's "font" names one of "fonts" or
// is a font object of its own; fonts default to Arial 10, black, no style. Colours are "#RRGGBB" or
// a TColor number (0x00BBGGRR, or a system colour 0x80000000 to 0x8000001E). Texts are UTF-8; they
// come out in the encoding the caller asks for: Windows-1252, each character it cannot hold replaced
// by "?" (the default), or UTF-8 as they are.
//
// Any fault raises ERecordingError with one message: the file, the line and column where known,
// the path inside the recording (pages[3].runs[5].font.size) and what was expected.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include <velto/exceptions.h>
#include <velto/recording.h>

namespace velto {

// A recording that cannot be read: bad JSON, a wrong value, a missing or unreadable file.
class ERecordingError : public Exception {
 public:
  using Exception::Exception;
};

// Each function below opens a recording and reads its header. With Rules, the header's options
// must be options that the rules name, with values they accept, or the header fails where the
// option is written; without, every option is taken as written. The rules are copied. Encoding is
// the encoding of the texts, font names and option values handed out: by default the library's
// (TextEncoding()) when the recording is opened.
//
// Threads is how many threads may parse the pages of a document: with more than one, its pages
// are parsed ahead of the caller, a bounded number at a time, on threads of its own, and handed out
// in page order; the header, the pages, the messages and the moment each message is raised are
// those of one thread (a fault is raised by the NextPage call that would have met it, after every
// page before it). A stream is always read on its caller's thread, a line at a time.

// Opens the recording FileName: "-" is a stream on standard input, a name ending in ".jsonl" a
// stream file, any other name a document file.
std::unique_ptr<TRecordingSource> OpenRecording(const std::string& FileName,
                                                const TOptionRules* Rules = nullptr,
                                                TTextEncoding Encoding = TextEncoding(),
                                                unsigned Threads = 1);

// A document held in memory; Name stands for the file in messages.
std::unique_ptr<TRecordingSource> OpenRecordingDocument(std::string Json, std::string Name,
                                                        const TOptionRules* Rules = nullptr,
                                                        TTextEncoding Encoding = TextEncoding(),
                                                        unsigned Threads = 1);

// A stream read from In, which must outlive the source; Name stands for the file in messages.
std::unique_ptr<TRecordingSource> OpenRecordingStream(std::istream& In, std::string Name,
                                                      const TOptionRules* Rules = nullptr,
                                                      TTextEncoding Encoding = TextEncoding(),
                                                      unsigned Threads = 1);

}  // namespace velto
