#include "cli/format_choice.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

#include "cli/messages.h"
#include "cli/standard_output.h"
#include "core/text_helpers.h"
#include "registry/export_run.h"
#include <velto/module.h>

namespace velto {

namespace fs = std::filesystem;

std::vector<TFormat> OneFileFormats() {
  std::vector<TFormat> formats;
  for (const TFormat& f : RegisteredFormats())
    if (const TModuleFormat* m = FindModuleFormat(*f.Class); m && !m->Format.PageFiles) formats.push_back(f);
  return formats;
}

std::string Tokens(const std::vector<TFormat>& Formats, std::string_view Last) {
  std::string s;
  for (std::size_t i = 0; i < Formats.size(); ++i) {
    if (i > 0) s += i + 1 == Formats.size() ? std::string(Last) : ", ";
    s += Formats[i].Token;
  }
  return s;
}

namespace {

// The extensions of the registered formats, and the formats of each, in registration order.
std::vector<std::pair<std::string, std::vector<TFormat>>> FormatsByExtension() {
  std::vector<std::pair<std::string, std::vector<TFormat>>> extensions;
  for (const TFormat& f : RegisteredFormats()) {
    std::string ext = LowerExtension(*f.Class);
    auto at =
        std::find_if(extensions.begin(), extensions.end(), [&](const auto& e) { return e.first == ext; });
    if (at == extensions.end()) at = extensions.insert(extensions.end(), {ext, {}});
    at->second.push_back(f);
  }
  return extensions;
}

// The extension of Output as the formats' extensions are spelt: lower case, without the dot, and
// with the longer spellings people also give those files (.jpeg, .html) taken as the formats' own.
std::string FormatExtensionOf(const std::string& Output) {
  const std::string given = fs::path(Output).extension().string();
  std::string ext = given.empty() ? given : given.substr(1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "jpeg") return "jpg";
  if (ext == "html") return "htm";
  return ext;
}

// The format of -o FILE without -f: the one registered format that has FILE's extension.
TFormat FormatOfExtension(const std::string& Output) {
  const std::string given = fs::path(Output).extension().string();
  const std::string ext = FormatExtensionOf(Output);
  std::string known;
  for (const auto& [e, formats] : FormatsByExtension()) {
    if (e == ext && formats.size() == 1) return formats[0];
    if (e == ext)
      throw EUsage("-o \"" + Output + "\": the extension " + given +
                   " is ambiguous: " + Tokens(formats, " or ") + "; use -f");
    known += (known.empty() ? "" : ", ") + ("." + e) + " (" + Tokens(formats, " or ") + ")";
  }
  if (ext.empty())
    throw EUsage("no format: choose one or several with -f (" + RegisteredList() + "), or give -o \"" +
                 Output + "\" one of the extensions " + known);
  throw EUsage("-o \"" + Output + "\": no format writes " + given + " files: choose one with -f (" +
               RegisteredList() + "), or use one of the extensions " + known);
}

// With several INPUTs -o names a folder that gets a file for each INPUT. A name ending in a format's
// extension reads as one file that merges them, which the command does not write: it is refused
// rather than made a folder of that name. A folder that already exists is taken as it is.
void CheckSeveralInputsFolder(const TCommandLine& Line) {
  if (Line.Inputs.size() < 2 || Line.Output.empty() || Line.Output == "-") return;
  const std::string ext = FormatExtensionOf(Line.Output);
  if (ext.empty()) return;
  std::error_code error;
  if (fs::is_directory(Line.Output, error)) return;
  for (const auto& [e, formats] : FormatsByExtension())
    if (e == ext)
      throw EUsage("-o \"" + Line.Output +
                   "\": with several INPUTs -o names a folder, to hold a file for each "
                   "INPUT, and the INPUTs are not merged into one " +
                   fs::path(Line.Output).extension().string() +
                   " file: name a folder without a format's extension, or export one INPUT at a time");
}

// -o - holds one file: refuses several formats or INPUTs, and the formats with a file per page.
void CheckStandardOutputUse(const TCommandLine& Line, const std::vector<TFormat>& Formats) {
  if (Line.Inputs.size() > 1)
    throw EUsage("-o - (standard output) takes one INPUT; with several, name a folder with -o");
  if (Formats.size() > 1)
    throw EUsage("-o - (standard output) takes one format, found " + Tokens(Formats, " and ") +
                 "; with several, name a folder with -o");
  const TModuleFormat* format = FindModuleFormat(*Formats[0].Class);
  if (format && format->Format.PageFiles)
    throw EUsage("-o - (standard output): " + std::string(Formats[0].Token) +
                 " writes a file per page, which standard output cannot hold; it takes " +
                 Tokens(OneFileFormats(), " or "));
}

}  // namespace

std::vector<TFormat> ChooseFormats(const TCommandLine& Line, bool& All) {
  All = false;
  if (!Line.Formats.empty()) {
    std::vector<TFormat> formats =
        ParseFormats(SplitFormatList(Line.Formats), "-f: empty format name in \"" + Line.Formats + "\"", All);
    CheckSeveralInputsFolder(Line);
    return formats;
  }
  if (Line.Output == "-")
    throw EUsage("-o - (standard output) needs a format: choose one with -f (" +
                 Tokens(OneFileFormats(), " or ") + ")");
  CheckSeveralInputsFolder(Line);
  if (Line.Output.empty() || Line.Inputs.size() > 1)
    throw EUsage("no format: choose one or several with -f (" + RegisteredList() + ")");
  return {FormatOfExtension(Line.Output)};
}

bool ToStandardOutput(const TCommandLine& Line, const std::vector<TFormat>& Formats) {
  if (Line.Output != "-" && !IsStandardOutput(Line.Output)) return false;
  try {
    CheckStandardOutputUse(Line, Formats);
  } catch (const EUsage& e) {
    if (Line.Output == "-") throw;
    throw EUsage(
        ReplaceAll(e.what(), "-o - (standard output)", "-o \"" + Line.Output + "\" (standard output)"));
  }
  if (StandardOutputClosedAtStart())
    throw Exception(std::string(Line.Output == "-" ? "-o -" : "-o \"" + Line.Output + "\"") +
                    ": standard output is closed: there is nowhere to write the export");
  return true;
}

}  // namespace velto
