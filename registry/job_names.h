// The names the jobs of an export will write, known before they start, and the names a run refuses
// to write: checked before anything is written, so that a refused run leaves every file as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <velto/export_filter.h>

namespace velto {

// The names a job writes: its job file, or for a writer of page files the names Folder + Prefix +
// page number + Suffix, the number in at least four digits (zero-padded to four). A writer that
// writes its pictures to files of their own beside its pages names them alike: PictureFolder +
// PicturePrefix + picture number + one of PictureSuffixes (one for each picture format).
struct TJobNames {
  std::string_view Token;
  std::string Input;     // the INPUT the job exports ("-": standard input), as messages name it
  std::string FileName;  // the job file
  bool PageFiles = false;
  std::string Folder;  // with its last "/"; empty for the current folder
  std::string Prefix;
  std::string Suffix;
  std::string PictureFolder;
  std::string PicturePrefix;
  std::vector<std::string> PictureSuffixes;
  // What the numbered files are, for messages: "page", or "picture" for the names of pictures
  // (CheckJobNames checks them as page files of their own).
  std::string_view What = "page";
};

// The names Filter, a job of the format Token exporting Input, will write, with the options as they
// are now. Raises Exception when its page files follow no pattern of a page number.
TJobNames NamesOf(std::string_view Token, const TExportFilter& Filter, const std::string& Input);

// Refuses, with EExportRefused, the names a run cannot write: where NamesOneALine (the caller lists
// the files written one name a line), a name with a line break; a name that two of its jobs would
// both write; and a file that is one of InputFiles (the recordings the run reads, "-" for standard
// input), by any name or link. The page files are known by their names' pattern: those of two jobs
// in one folder may meet (a.json's page 10001 and a1.json's page 1 are both a10001.htm), and the
// files of a folder that a pattern names are compared with the inputs. Files made after this check
// are not seen.
void CheckJobNames(const std::vector<TJobNames>& Jobs, const std::vector<std::string>& InputFiles,
                   bool NamesOneALine);

// A name as a message shows it, its line breaks as \n and \r.
std::string Printable(std::string_view Name);

}  // namespace velto
