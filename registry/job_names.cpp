#include "registry/job_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "registry/export_run.h"
#include <velto/exceptions.h>

namespace velto {

// A name as a message shows it, its line breaks as \n and \r.
std::string Printable(std::string_view Name) {
  std::string shown;
  for (char c : Name) {
    if (c == '\n')
      shown += "\\n";
    else if (c == '\r')
      shown += "\\r";
    else
      shown += c;
  }
  return shown;
}

namespace {

std::string InputName(const std::string& Input) { return Input == "-" ? "standard input" : Input; }

}  // namespace

namespace {

// The folder, prefix and suffix of numbered files from the names of the first two (What: "page",
// "picture", for the message when they follow no pattern).
void PatternOf(std::string_view Token, std::string_view What, const std::string& First,
               const std::string& Second, std::string& Folder, std::string& Prefix, std::string& Suffix) {
  // File 1 and file 2 differ in the last digit of the number: "...0001..." and "...0002...".
  const std::size_t at = static_cast<std::size_t>(
      std::mismatch(First.begin(), First.end(), Second.begin(), Second.end()).first - First.begin());
  if (at < 3 || at >= First.size() || First.compare(at - 3, 4, "0001") != 0 ||
      First.compare(at + 1, std::string::npos, Second, at + 1) != 0)
    throw Exception(std::string(Token) + ": cannot tell how the " + std::string(What) +
                    " files are named from \"" + Printable(First) + "\"");
  const std::string head = First.substr(0, at - 3);
  const std::size_t slash = head.rfind('/');
  Folder = slash == std::string::npos ? std::string() : head.substr(0, slash + 1);
  Prefix = head.substr(Folder.size());
  Suffix = First.substr(at + 1);
}

}  // namespace

TJobNames NamesOf(std::string_view Token, const TExportFilter& Filter, const std::string& Input) {
  TJobNames names;
  names.Token = Token;
  names.Input = Input;
  names.FileName = Filter.GetFileName();
  const std::string first = Filter.PageFileOf(1);
  if (first.empty()) return names;
  names.PageFiles = true;
  PatternOf(Token, "page", first, Filter.PageFileOf(2), names.Folder, names.Prefix, names.Suffix);
  for (TPictureFormat format : {TPictureFormat::pfPNG, TPictureFormat::pfJPEG}) {
    const std::string picture = Filter.PictureFileOf(1, format);
    if (picture.empty()) continue;
    std::string suffix;
    PatternOf(Token, "picture", picture, Filter.PictureFileOf(2, format), names.PictureFolder,
              names.PicturePrefix, suffix);
    names.PictureSuffixes.push_back(std::move(suffix));
  }
  return names;
}

namespace {

// The page numbers below 2^31 that the page files Prefix + number + Suffix give Name: Found(Prefix,
// number) for each Prefix that Name can have (a page of prefix "a1", and page 10001 of prefix "a",
// are both "a10001").
template <class F>
void ForEachPageReading(std::string_view Name, std::string_view Suffix, F Found) {
  if (!Name.ends_with(Suffix)) return;
  const std::string_view rest = Name.substr(0, Name.size() - Suffix.size());
  std::size_t digits = 0;
  while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[rest.size() - 1 - digits])))
    ++digits;
  for (std::size_t k = 4; k <= digits && k <= 10; ++k) {
    const std::string_view number = rest.substr(rest.size() - k);
    if (k > 4 && number[0] == '0') continue;
    std::int64_t page = 0;
    for (char c : number) page = page * 10 + (c - '0');
    if (page < 1 || page > INT32_MAX) continue;
    Found(rest.substr(0, rest.size() - k), static_cast<std::int32_t>(page));
  }
}

// A file a job writes, for messages: "page 10001 of a.json", "the job file of a.json".
std::string WhatOf(const TJobNames& Job, std::int32_t Page) {
  return (Page > 0 ? std::string(Job.What) + " " + std::to_string(Page) : std::string("the job file")) +
         " of " + Printable(InputName(Job.Input));
}

[[noreturn]] void RaiseSameName(const TJobNames& A, std::int32_t PageOfA, const TJobNames& B,
                                std::int32_t PageOfB, const std::string& Name) {
  throw EExportRefused(std::string(A.Token) + ": " + Printable(InputName(A.Input)) + " and " +
                       Printable(InputName(B.Input)) + " would both write \"" + Printable(Name) + "\" (" +
                       WhatOf(A, PageOfA) + ", " + WhatOf(B, PageOfB) + "): rename one of them");
}

// A file of the run that would be written over the recording it exports, or another INPUT.
struct TInputFile {
  dev_t Device;
  ino_t Inode;
  std::string Name;
};

std::vector<TInputFile> FilesOf(const std::vector<std::string>& Inputs) {
  std::vector<TInputFile> files;
  for (const std::string& input : Inputs) {
    struct stat st = {};
    if ((input == "-" ? ::fstat(STDIN_FILENO, &st) : ::stat(input.c_str(), &st)) == 0)
      files.push_back({st.st_dev, st.st_ino, input});
  }
  return files;
}

const TInputFile* InputAt(const std::vector<TInputFile>& Inputs, const struct stat& St) {
  for (const TInputFile& input : Inputs)
    if (input.Device == St.st_dev && input.Inode == St.st_ino) return &input;
  return nullptr;
}

[[noreturn]] void RaiseInputWritten(const TJobNames& Job, const std::string& Name, const TInputFile& Input) {
  throw EExportRefused(
      std::string(Job.Token) + ": " +
      (Job.PageFiles ? "the " + std::string(Job.What) + " file \"" : std::string("the job file \"")) +
      Printable(Name) + "\" is the INPUT " + Printable(InputName(Input.Name)) +
      ": an export does not write over a recording; choose another -o");
}

}  // namespace

void CheckJobNames(const std::vector<TJobNames>& Jobs, const std::vector<std::string>& InputFiles,
                   bool NamesOneALine) {
  // The names of a job's pictures are checked as page files of their own, after every job's pages.
  std::vector<TJobNames> jobs = Jobs;
  jobs.reserve(Jobs.size() * 3);
  for (const TJobNames& job : Jobs)
    for (const std::string& suffix : job.PictureSuffixes) {
      TJobNames pictures = job;
      pictures.Folder = job.PictureFolder;
      pictures.Prefix = job.PicturePrefix;
      pictures.Suffix = suffix;
      pictures.PictureSuffixes.clear();
      pictures.What = "picture";
      jobs.push_back(std::move(pictures));
    }
  for (const TJobNames& job : jobs) {
    if (!NamesOneALine) break;  // a caller that hands the names over whole
    const std::string written = job.PageFiles ? job.Folder + job.Prefix + job.Suffix : job.FileName;
    if (written.find_first_of("\n\r") != std::string::npos)
      throw EExportRefused(
          std::string(job.Token) + ": the file name \"" +
          Printable(job.PageFiles ? job.Folder + job.Prefix + "0001" + job.Suffix : job.FileName) +
          "\" holds a line break, which the list of files written (one name a line) cannot hold");
  }
  // The page files by folder and suffix, then by prefix; the job files by name.
  std::map<std::pair<std::string, std::string>, std::unordered_map<std::string, const TJobNames*>> pages;
  std::unordered_map<std::string, const TJobNames*> files;
  for (const TJobNames& job : jobs) {
    if (!job.PageFiles) {
      if (auto [at, added] = files.emplace(job.FileName, &job); !added)
        RaiseSameName(*at->second, 0, job, 0, job.FileName);
      continue;
    }
    auto& group = pages[{job.Folder, job.Suffix}];
    if (auto [at, added] = group.emplace(job.Prefix, &job); !added)
      RaiseSameName(*at->second, 1, job, 1, job.Folder + job.Prefix + "0001" + job.Suffix);
  }
  for (const auto& [where, group] : pages)
    for (const auto& [prefix, job] : group) {
      // Prefix P + D, D digits from a non-zero one: page D0001 of P is page 1 of P + D.
      for (std::size_t k = 1; k <= 6 && k <= prefix.size(); ++k) {
        const char c = prefix[prefix.size() - k];
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        if (c == '0') continue;
        const std::int64_t page = std::stoll(prefix.substr(prefix.size() - k)) * 10000 + 1;
        if (page > INT32_MAX) continue;
        if (auto at = group.find(prefix.substr(0, prefix.size() - k)); at != group.end())
          RaiseSameName(*at->second, static_cast<std::int32_t>(page), *job, 1,
                        where.first + prefix + "0001" + where.second);
      }
    }
  // (The lambdas take the map entries, not structured bindings, which clang before 16 cannot capture.)
  for (const auto& file : files) {
    const std::string& name = file.first;
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    for (const auto& entry : pages)
      if (entry.first.first == folder)
        ForEachPageReading(std::string_view(name).substr(folder.size()), entry.first.second,
                           [&](std::string_view Prefix, std::int32_t Page) {
                             if (auto at = entry.second.find(std::string(Prefix)); at != entry.second.end())
                               RaiseSameName(*file.second, 0, *at->second, Page, name);
                           });
  }

  const std::vector<TInputFile> inputs = FilesOf(InputFiles);
  if (inputs.empty()) return;
  for (const auto& [name, job] : files) {
    struct stat st = {};
    if (::stat(name.c_str(), &st) == 0)
      if (const TInputFile* input = InputAt(inputs, st)) RaiseInputWritten(*job, name, *input);
  }
  std::set<std::string> folders;
  for (const auto& [where, group] : pages) folders.insert(where.first);
  for (const std::string& folder : folders) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir) continue;  // not there yet, or not to be read: its files are not the INPUTs
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name = entry->d_name;
      const TJobNames* job = nullptr;
      for (const auto& group : pages)
        if (!job && group.first.first == folder)
          ForEachPageReading(name, group.first.second, [&](std::string_view Prefix, std::int32_t) {
            if (auto at = group.second.find(std::string(Prefix)); at != group.second.end()) job = at->second;
          });
      if (!job) continue;
      // Only a link, or a file of an INPUT's inode, needs a look at what the name holds.
      if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN &&
          std::none_of(inputs.begin(), inputs.end(),
                       [&](const TInputFile& i) { return i.Inode == entry->d_ino; }))
        continue;
      const std::string path = folder + std::string(name);
      struct stat st = {};
      if (::stat(path.c_str(), &st) == 0)
        if (const TInputFile* input = InputAt(inputs, st)) RaiseInputWritten(*job, path, *input);
    }
  }
}

}  // namespace velto
