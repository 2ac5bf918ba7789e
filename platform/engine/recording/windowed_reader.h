// The document form of a recording read from a file in parts, so that memory stays flat
// whatever the size of the document.
//
// The reader takes three steps:
// - The scan reads the whole text once (ScanDocument), keeping only the header, where the batches
//   of its pages lie, and the faults of the text as a whole.
// - The header is read from the skeleton that the scan left (the text with each run of pages
//   written "{}"), with whatever ends the run; then every page is parsed, on Threads threads, in
//   batches of consecutive pages read from the file. A fault anywhere raises the first one in
//   document order, with the message and place that reading the whole text gives, before any page
//   is handed out: nothing is exported from a recording that has one.
// - NextPage hands out the pages, parsed again from the file in batches on Threads threads. (Parsing
//   twice costs less than keeping the parsed pages of the check: their memory, fresh from the
//   system, takes longer to fault in than the pages take to parse.)
// The file must not change meanwhile; a change that shows (its size, its time of change, a read
// that comes up short) raises an error saying so.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/classlib/file_descriptor.h"
#include <velto/recording.h>

namespace velto::recording {

// Reads the document recording open in File, a regular file, named Name in messages. Rules, when
// given, are copied.
std::unique_ptr<TRecordingSource> OpenDocumentFile(std::string Name, TFileDescriptor File,
                                                   const TOptionRules* Rules, TTextEncoding Encoding,
                                                   unsigned Threads = 1);

}  // namespace velto::recording
