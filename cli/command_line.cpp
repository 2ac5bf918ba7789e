/*
 * Declares the options with CLI11, parses argv into a TCommandLine and turns the texts of -j and
 * --set into checked values. ParseCommandLine returns -1 when the command is to go on, and
 * otherwise the exit status to end with. It stores the job count and the settings as plain text;
 * ParseJobs and ParseSettings do the checking and throw EUsage for a bad value. Format names in
 * the help come from the registered modules, so the help follows what is built in.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <CLI/Version.hpp>
#include <algorithm>
#include <iostream>

#include "cli/format_choice.h"
#include "cli/messages.h"
#include "cli/worker_pool.h"
#include "core/text_encoding.h"
#include "registry/export_support.h"
#include <velto/module.h>
#include <velto/option_setter.h>
#include <velto/version.h>

namespace velto {

namespace {

// The version of the command and of each library, one a line.
std::string VersionText() {
  std::string text = std::string(Program) + " version " + Version() + "\n";
  text += std::string("libveltofilters ") + Version() + "\n";
  for (const TLinkedLibrary& l : LinkedLibraries()) text += l.Name + " " + l.Version + "\n";
  text += "CLI11 " CLI11_VERSION " (at build)";
  return text;
}

std::string OneFileTokens() { return Tokens(OneFileFormats(), ", "); }

// A registered format without a module entry is left out, since nothing tells whether it writes a
// file a page.
std::string PageFileTokens() {
  std::vector<TFormat> formats;
  for (const TFormat& f : RegisteredFormats())
    if (const TModuleFormat* m = FindModuleFormat(*f.Class); m && m->Format.PageFiles) formats.push_back(f);
  return Tokens(formats, ", ");
}

// The options argv names with -- that App does not know, each told with the nearest it knows.
std::string UnknownOptionHints(const CLI::App& App, int argc, char** argv) {
  std::vector<std::string> known;
  std::vector<std::string> hidden;  // known, but never offered to people
  // Options in the empty group are the ones kept out of --help. They are collected too, so that
  // they do not count as unknown, but in a list of their own that gives no suggestions.
  for (const CLI::Option* o : App.get_options())
    for (const std::string& name : o->get_lnames())
      (o->get_group().empty() ? hidden : known).push_back("--" + name);
  std::vector<std::pair<std::string, std::string>> unknown;  // each with its hint
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // After a bare -- the arguments are inputs, even when they begin with dashes.
    if (arg == "--") break;
    if (!arg.starts_with("--")) continue;
    // Cuts off a value given with =, so "--formt=pdf" is compared as "--formt"; without = the
    // whole argument stays.
    arg = arg.substr(0, arg.find('='));
    if (std::find(known.begin(), known.end(), arg) == known.end() &&
        std::find(hidden.begin(), hidden.end(), arg) == hidden.end())
      unknown.emplace_back(arg, DidYouMean(arg, known));
  }
  // CLI11's message ends with the one argument it did not expect: the hint follows it.
  if (unknown.size() == 1) return unknown[0].second;
  // With several unknown options a bare hint would not show which one it belongs to, so each is
  // led by its option; options without a near match are passed over.
  std::string hints;
  for (const auto& [arg, hint] : unknown)
    if (!hint.empty()) hints += "; " + arg + hint;
  return hints;
}

}  // namespace

int ParseCommandLine(int argc, char** argv, TCommandLine& Line) {
  CLI::App app{
      "Exports a report recording to HTML, CSS2, RTF, PDF, XLS, XLSX, WK1, WQ1, BMP, JPEG or PNG files.",
      std::string(Program)};
  app.add_option("INPUT", Line.Inputs,
                 "recordings: .json documents, .jsonl streams, or - (the only INPUT then) for a JSON Lines "
                 "stream on standard input")
      ->type_name("");
  std::string formats;
  // Each name brings its own comma, so the list runs straight into "or all": "html, pdf, or all".
  for (const TModuleFormat& f : ModuleFormats()) formats += std::string(f.Format.Token) + ", ";
  app.add_option("-f,--format", Line.Formats, formats + "or all; comma-separated")->type_name("LIST");
  // clang-format off
  const std::string output =
      "with one format and one INPUT: the job file name handed to the filter, its missing folders created; "
      "without -f, its extension chooses the format (see --list). - writes the file of a format with one "
      "file (" + OneFileTokens() + ") to standard output, once the export is complete: nothing is written "
      "when it fails, and bytes already written cannot be taken back when standard output fails. Otherwise "
      "a directory, each job file being PATH/<stem>.<extension> with one format and "
      "PATH/<format>/<stem>.<extension> with several";
  // clang-format on
  app.add_option("-o,--output", Line.Output, output)->type_name("PATH");
  // The pointer is kept because only count(), after parsing, tells whether -j was given; the text
  // alone cannot tell a missing option from an empty value. The same goes for --demo.
  CLI::Option* jobs =
      app.add_option("-j,--jobs", Line.Jobs,
                     "threads of one export, or INPUTs exported side by side (default: the processors the "
                     "command may run on)")
          ->type_name("N");
  // Line.Sets is a list, and a list option would by default also take the arguments after its
  // value. The limit to one value a --set keeps a following INPUT an input.
  app.add_option(
         "--set", Line.Sets,
         "an option, KEY = <format>.<field>, case-insensitive (html.title, html.usefilename, pdf.author, "
         "bmp.pixelformat, ...); repeatable")
      ->type_name("KEY=VALUE")
      ->type_size(1)
      ->allow_extra_args(false);
  app.add_flag("--list", Line.List, "the registered filters: name (for -f), description, extension");
  // Zero or one value: --demo alone is valid and leaves DemoDir as the caller set it.
  CLI::Option* demo = app.add_option("--demo", Line.DemoDir,
                                     "export the built-in sample report to every registered format under DIR "
                                     "(default ./velto-demo)")
                          ->type_name("[DIR]")
                          ->expected(0, 1);
  app.add_flag("--check", Line.Check,
               "read and check INPUT as an export would, write nothing, and print its pages and runs");
  app.add_flag("-q,--quiet", Line.Quiet,
               "no progress line and no summary (otherwise shown on standard error when it is a terminal: "
               "the page of the total, the share done and the time left, or for a stream the pages, runs "
               "and pages a second; the files written; at the end one line of files, pages and seconds)");
  // For the build and the completion, not for people: an empty group keeps them out of --help.
  app.add_flag("--list-options", Line.ListOptions, "the --set keys, each with its values")->group("");
  app.add_flag("--manual-sections", Line.ManualSections, "the manual page's further sections")->group("");
  // VersionText is passed as a function, so the library versions are gathered only when -V is
  // used.
  app.set_version_flag("-V,--version", VersionText,
                       "the versions of the command and of the libraries it uses");
  app.footer(
      "Standard output lists every file written, one path a line (nothing with -o -). Exit status: 0 on "
      "success, 1 when an "
      "export failed, 2 for bad usage or bad input; with several INPUTs, 2 when any input was bad, else 1 "
      "when "
      "any export failed.\nThe page formats (" +
      PageFileTokens() +
      ") write a file a page beside the job file, IMG0001.jpg and on for pictures (beside -o x.jpg), "
      "RPT0001.HTM and on for web pages, or named after the job file (x0001.jpg) with --set "
      "FORMAT.usefilename=yes; with several INPUTs always after the job file.");
  try {
    // CLI::Success and CLI::ExtrasError both derive from CLI::ParseError, so their handlers must
    // come before the general one, or help would be reported as an error and unknown options would
    // lose their hints.
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --version
    // exit prints the help or version text and returns 0 for these.
    return app.exit(e);
  } catch (const CLI::ExtrasError& e) {
    Error(e.what() + UnknownOptionHints(app, argc, argv));
    std::cerr << "Run with --help for more information.\n";
    return 2;
  } catch (const CLI::ParseError& e) {
    Error(e.what());
    std::cerr << "Run with --help for more information.\n";
    return 2;
  }
  Line.Demo = demo->count() > 0;
  Line.JobsGiven = jobs->count() > 0;
  return -1;
}

unsigned ParseJobs(const std::string& Jobs, bool Given) {
  // Without -j the text is not looked at, so it may be empty.
  if (!Given) return AvailableProcessors();
  unsigned n = 0;
  // At most five digits keep n at 99999 or below, so the sum cannot overflow. Leading zeros pass,
  // "007" being 7, while signs, spaces and an empty text are refused.
  bool good = !Jobs.empty() && Jobs.size() <= 5;
  for (char c : Jobs) {
    if (c < '0' || c > '9') good = false;
    if (good) n = n * 10 + static_cast<unsigned>(c - '0');
  }
  // The range is checked after the loop, so "0" and a number above MaxWorkers get the same message
  // as text that is no number.
  if (!good || n < 1 || n > MaxWorkers)
    throw EUsage("-j: expected a number of jobs from 1 to " + std::to_string(MaxWorkers) + ", found \"" +
                 Jobs + "\"");
  return n;
}

std::vector<TSetting> ParseSettings(const std::vector<std::string>& Sets) {
  std::vector<TSetting> settings;
  for (const std::string& s : Sets) {
    // Splits at the first =, so the value may hold more of them: "html.title=a=b" sets html.title
    // to "a=b". "html.title=" gives an empty value, which CheckOption then judges; an empty key is
    // refused here.
    std::size_t eq = s.find('=');
    if (eq == std::string::npos || eq == 0) throw EUsage("--set expects KEY=VALUE, found \"" + s + "\"");
    TSetting setting{s.substr(0, eq), {}};
    setting.Value = s.substr(eq + 1);
    // A result equal to the size means that no invalid byte was found, which also lets an empty
    // value through.
    if (FindInvalidUtf8(setting.Value) != setting.Value.size())
      throw EUsage("--set " + setting.Key + ": the value is not valid UTF-8");
    try {
      CheckOption(setting.Key, setting.Value);  // the run changes the options only once all are good
    } catch (const EOptionError& e) {
      // An unknown key gets the nearest keys, right after it, before the list of them all.
      std::string message = e.what();
      // The hint goes in only when the message begins with exactly this text; other messages, such
      // as one about a bad value, pass on unchanged.
      const std::string unknown = "unknown option \"" + setting.Key + "\"";
      if (message.starts_with(unknown)) message.insert(unknown.size(), DidYouMean(setting.Key, OptionKeys()));
      throw EUsage("--set: " + message);
    }
    settings.push_back(std::move(setting));
  }
  return settings;
}

}  // namespace velto
