#include <velto/recording_reader.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <istream>
#include <memory>

#include "platform/classlib/file_descriptor.h"
#include "platform/classlib/text_routines.h"
#include "platform/engine/recording/document_reader.h"
#include "platform/engine/recording/stream_reader.h"
#include "platform/engine/recording/windowed_reader.h"

namespace velto {

namespace {

using recording::TDocumentReader;
using recording::TDocumentText;
using recording::TRecordingParser;
using recording::TStreamReader;

// Fails unless Name can be read as a file: it exists and is not a directory.
void CheckInputFile(const TRecordingParser& P, const std::string& Name) {
  std::error_code ec;
  auto status = std::filesystem::status(Name, ec);
  if (status.type() == std::filesystem::file_type::not_found)
    P.FailFile("cannot open the recording: no such file");
  if (status.type() == std::filesystem::file_type::directory)
    P.FailFile("cannot read the recording: it is a directory, expected a .json or .jsonl file");
}

// Reads from a file descriptor, returning what is there as soon as it is there, so that a stream
// on a pipe is played while it is being written. File, when given, is kept open as long as the
// read function lives.
TStreamReader::TRead FileDescriptorRead(int Fd, std::string Name,
                                        std::shared_ptr<TFileDescriptor> File = {}) {
  return [Fd, Name, File](char* Buffer, std::size_t Size) -> std::size_t {
    const std::int64_t n = ReadSome(Fd, Buffer, Size);
    if (n < 0) throw ERecordingError(Name + ": cannot read the recording: " + std::strerror(errno));
    return static_cast<std::size_t>(n);
  };
}

bool EndsWith(std::string_view S, std::string_view Suffix) {
  return S.size() >= Suffix.size() && SameText(S.substr(S.size() - Suffix.size()), Suffix);
}

}  // namespace

std::unique_ptr<TRecordingSource> OpenRecording(const std::string& FileName, const TOptionRules* Rules,
                                                TTextEncoding Encoding, unsigned Threads) {
  if (FileName == "-")
    return std::make_unique<TStreamReader>(
        "standard input", FileDescriptorRead(STDIN_FILENO, "standard input"), Rules, Encoding);
  TRecordingParser names(FileName, nullptr);
  CheckInputFile(names, FileName);
  if (EndsWith(FileName, ".jsonl")) {
    auto file = std::make_shared<TFileDescriptor>(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file->IsOpen()) names.FailFile(std::string("cannot open the recording: ") + std::strerror(errno));
    return std::make_unique<TStreamReader>(FileName, FileDescriptorRead(file->Get(), FileName, file), Rules,
                                           Encoding);
  }
  // A file is read in parts, from where its pages lie; anything else (a pipe, a device) cannot be
  // read twice and is held whole.
  TFileDescriptor file(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen()) names.FailFile(std::string("cannot read the recording: ") + std::strerror(errno));
  struct stat status {};
  if (::fstat(file.Get(), &status) == 0 && S_ISREG(status.st_mode))
    return recording::OpenDocumentFile(FileName, std::move(file), Rules, Encoding, Threads);
  // Read from the descriptor already open: a named pipe opened again would wait for another writer.
  return std::make_unique<TDocumentReader>(FileName, LoadDocumentText(file.Get(), names), Rules, Encoding,
                                           Threads);
}

std::unique_ptr<TRecordingSource> OpenRecordingDocument(std::string Json, std::string Name,
                                                        const TOptionRules* Rules, TTextEncoding Encoding,
                                                        unsigned Threads) {
  auto text = std::make_unique<TDocumentText>(Json.size());
  std::memcpy(text->data(), Json.data(), Json.size());
  return std::make_unique<TDocumentReader>(std::move(Name), std::move(text), Rules, Encoding, Threads);
}

std::unique_ptr<TRecordingSource> OpenRecordingStream(
    std::istream& In, std::string Name, const TOptionRules* Rules, TTextEncoding Encoding,
    unsigned /*Threads: a stream is read a line at a time, on its caller's thread*/) {
  std::string name = Name;
  return std::make_unique<TStreamReader>(
      std::move(Name),
      [&In, name](char* Buffer, std::size_t Size) -> std::size_t {
        // Take what the stream buffer holds, or wait for at least one byte.
        std::streamsize n = In.rdbuf()->sgetn(Buffer, static_cast<std::streamsize>(Size));
        if (n < 0) throw ERecordingError(name + ": cannot read the recording");
        return static_cast<std::size_t>(n);
      },
      Rules, Encoding);
}

}  // namespace velto
