// Standard output as the command's file: the names that reach it, a standard output that was
// closed at the start, the export's file kept in a temporary folder until it is complete and then
// copied there, and what a failure of the export it carries is told as.
#pragma once

#include <string>
#include <vector>

namespace velto {

// Opens /dev/null on standard input, output and error where they are closed at start: otherwise the
// first file the run opens would take descriptor 1, and the list of files would be written into it.
// Remembers whether standard output was among them.
void OpenMissingStandardStreams();
// Whether standard output was closed when the command started (it is /dev/null since).
bool StandardOutputClosedAtStart();

// Whether Path reaches the command's own standard output: a name of it (/dev/stdout, /dev/fd/1,
// /proc/self/fd/1, or a link to one of them, through any links), or, by device and inode, the very
// file, pipe or device standard output is (the file standard output was redirected to). Such a job
// file cannot be written as a file of its own: replacing it would replace a system's link, or
// leave the list of files in place of the export, and writing through it would put the list after
// the export's bytes.
bool IsStandardOutput(const std::string& Path);

// What is wrong, for the command's usage error, with a job file of Files that IsStandardOutput,
// or empty: where a job file is one of several, or its name is made by the command, standard
// output is not its place.
std::string StandardOutputJobFileProblem(const std::vector<std::string>& Files);

// The message of a failure of an export to standard output, which went to JobFile in the temporary
// folder Folder until it was complete: JobFile named as standard output, and a full temporary
// folder told as such, with where it is and how to choose another.
std::string StandardOutputMessage(const std::string& Text, const std::string& JobFile,
                                  const std::string& Folder);

// The job file of -o -, in a temporary folder of its own (under TMPDIR, else /tmp), made when
// this is; the file and the folder are removed when it goes, or on a signal
// (RemoveStandardOutputJob). One at a time.
class TStandardOutputJob {
 public:
  explicit TStandardOutputJob(const std::string& FileName);
  ~TStandardOutputJob();
  TStandardOutputJob(const TStandardOutputJob&) = delete;
  TStandardOutputJob& operator=(const TStandardOutputJob&) = delete;
  std::string FileName() const;
};

// Removes the job file of -o - and its folder, when there is one; safe in a signal handler.
void RemoveStandardOutputJob();

// Text with the job file of -o -, while there is one, named as the user knows it
// (StandardOutputMessage); other text as it is.
std::string NamedAsStandardOutput(const std::string& Text);

// Copies the complete file File to standard output. Returns the exit status: 1, told, when
// standard output fails (what was written cannot be taken back); raises Exception when File cannot
// be read.
int CopyToStandardOutput(const std::string& File);

// What is wrong, for the command's usage error, with a job file of the format Token that makes it
// write no page at all, or empty. The bitmap writer saves its pages as bitmaps beside a job file
// named .bmp and as JPEG beside .jpg or .jpeg, and nothing beside any other name (report.png,
// report): a command that would write nothing and succeed is refused instead.
std::string SilentPictureJobFileProblem(const std::string& Token, const std::string& JobFile);

}  // namespace velto
