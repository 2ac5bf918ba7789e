/*
 * Builds the manual page's sections beyond --help as one text for help2man to include: headings in
 * brackets, each followed by roff. The examples, the recording format and the exit statuses are
 * fixed texts, while the options come from DescribeOptions, the same source that --list-options
 * prints. Plain text passes through Roff exactly once, and the roff requests are put around the
 * result, since escaping them too would show them as text. The functions share no changing state
 * and only return strings; printing is the caller's part.
 */
#include "cli/manual_sections.h"

#include <string_view>
#include <utility>

#include "registry/export_support.h"
#include <velto/option_setter.h>

namespace velto {

namespace {

// Text as roff shows it: a backslash and a minus escaped (a bare "-" may be set as a hyphen, which
// a reader cannot paste into a shell), and a line that would start with a control character kept
// as text.
std::string Roff(std::string_view Text) {
  std::string out;
  // Text is taken to begin a line, wherever the caller puts it. In the middle of a line the extra
  // \& does no harm, as it has no width.
  bool lineStart = true;
  for (char c : Text) {
    // Roff would read such a line as a request and drop it from the page: "./velto-demo" at the
    // start of a line becomes "\&./velto-demo".
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
    // Follows the character read, not what was added to out, so a text of several lines is
    // protected on each of them.
    lineStart = c == '\n';
  }
  return out;
}

// A tagged paragraph: Tag in bold, then Text.
std::string Tagged(std::string_view Tag, std::string_view Text) {
  // .TP takes the next line as the tag, so Tag must hold no line break: Roff would keep it, and
  // the rest of the tag would fall into the paragraph.
  return ".TP\n\\fB" + Roff(Tag) + "\\fR\n" + Roff(Text) + "\n";
}

// HTML text as a page shows it, for the few entities the defaults use (with or without the ";").
std::string ShownAsHTML(std::string_view Html) {
  // The names stand without ";" so that both spellings match. None is the beginning of another, so
  // their order does not matter.
  static constexpr std::pair<std::string_view, char> entities[] = {{"&lt", '<'}, {"&gt", '>'}, {"&amp", '&'}};
  std::string shown;
  // Each turn moves i on, past an entity or by one character. What was replaced is not read again:
  // "&amp;lt;" gives "&lt;", not "<".
  for (std::size_t i = 0; i < Html.size();) {
    bool replaced = false;
    for (const auto& [name, c] : entities)
      if (Html.substr(i).starts_with(name)) {
        shown += c;
        i += name.size();
        // An entity may end the text without its ";", hence the test of i before the character is
        // read.
        if (i < Html.size() && Html[i] == ';') ++i;
        replaced = true;
        break;
      }
    if (!replaced) shown += Html[i++];
  }
  return shown;
}

// A row of the EXAMPLES section: Command becomes the bold tag and Result the paragraph under it.
// The views point at string literals, which last as long as the program.
struct TExample {
  std::string_view Command;
  std::string_view Result;
};

// clang-format off
constexpr TExample Examples[] = {
  {"velto-export -o report.pdf sales.json", "The format from the extension: sales.json as one PDF file, report.pdf."},
  {"velto-export -f pdf -o - sales.json | lp", "The PDF to standard output, once it is complete."},
  {"velto-export -f html -o site/sales.htm sales.json", "A web page a report page: site/RPT0001.HTM, site/RPT0002.HTM, ..."},
  {"velto-export -f jpeg -o pages/sales.jpg --set jpeg.usefilename=yes sales.json", "A JPEG picture a page, named after the job file: pages/sales0001.jpg, ..."},
  {"velto-export -f html,pdf -o out sales.json", "Several formats, each in a folder of its own: out/html/..., out/pdf/sales.pdf."},
  {"producer | velto-export -f rtf -o report.rtf -", "A recording in the stream form on standard input, exported while it is written."},
  {"velto-export -f pdf,xlsx -o out statements/*.json", "Several recordings side by side: out/pdf/<stem>.pdf and out/xlsx/<stem>.xlsx for each."},
  {"velto-export --check sales.json", "Reads and checks the recording as an export would, and tells its pages and runs."},
  {"velto-export --demo", "The built-in sample report in every format, under ./velto-demo."},
};
// clang-format on

std::string ExamplesSection() {
  std::string text = "[EXAMPLES]\n";
  for (const TExample& e : Examples) text += Tagged(e.Command, e.Result);
  return text;
}

std::string RecordingSection() {
  // The sample stands between .nf and .fi, which switch line filling off and on again, so its line
  // breaks and indents are kept. Each request needs a line of its own, hence the "\n" before it.
  return "[RECORDING FORMAT]\n" +
         Roff(
             "A recording is JSON in UTF-8: what the report engine draws, page by page. The document form "
             "(.json) is one object:") +
         "\n.PP\n.nf\n" +
         Roff(
             "{\"paper\": {\"width\": 2100, \"height\": 2970},\n"
             " \"fonts\": {\"body\": {\"name\": \"Arial\", \"size\": 10, \"style\": [\"bold\"]}},\n"
             " \"options\": {\"html\": {\"title\": \"Sales\"}},\n"
             " \"pages\": [{\"runs\": [{\"x\": 100, \"y\": 150, \"text\": \"Total\", \"font\": \"body\",\n"
             "                       \"background\": \"#FFFFFF\", \"align\": \"left\"}]}]}") +
         "\n.fi\n.PP\n" +
         Roff(
             "Lengths are tenths of a millimetre from the paper's top left corner. Only a run's x, y and "
             "text "
             "are required; fonts default to Arial 10, black. The stream form (.jsonl, or - for standard "
             "input) has the same object without \"pages\" on its first line, then one page object a line, "
             "and is exported as it is read. The options of a recording are the keys of --set below; "
             "--set wins over them.") +
         "\n";
}

// What an option of Kind takes, for a reader.
std::string ValuesOf(const TOptionDescription& Option) {
  // Without a default label, a kind that has no case here is described by listing its values, as
  // the pixel formats and choices are.
  switch (Option.Kind) {
    case TOptionKind::okText:
      return "a text";
    case TOptionKind::okDay:
      return "a day as yyyymmdd, or nothing for today";
    case TOptionKind::okYesNo:
      return "yes or no (also true, false, on, off, 1, 0)";
    case TOptionKind::okPassword:
      return "a password, @FILE (the first line of FILE) or env:NAME (the environment variable NAME)";
    case TOptionKind::okFlags: {
      std::string flags;
      // The last two values are left out because the sentence names them itself, as all and none:
      // "a", "b", "all", "none" give "a comma list of a, b, or all or none". Adding 2 to i, rather
      // than taking it from the unsigned size, keeps a list shorter than two from wrapping around.
      for (std::size_t i = 0; i + 2 < Option.Values.size(); ++i) flags += (i == 0 ? "" : ", ") + Option.Values[i];
      return "a comma list of " + flags + ", or all or none";
    }
    case TOptionKind::okPixelFormat:
    case TOptionKind::okChoice:
      break;
  }
  std::string values;
  // Three values read "a, b or c". The first is tested before the last, so a single value gets no
  // "or" in front.
  for (std::size_t i = 0; i < Option.Values.size(); ++i)
    values += (i == 0 ? "" : i + 1 == Option.Values.size() ? " or " : ", ") + Option.Values[i];
  return values;
}

std::string OptionsSection() {
  std::string text = "[OPTIONS OF --SET]\n" +
                     Roff(
                         "Each option is KEY=VALUE, KEY being <format>.<field> in any letter case; values "
                         "are UTF-8.") +
                     "\n";
  for (const TOptionDescription& o : DescribeOptions()) {
    // The word "empty" stands for a missing default and is not taken for HTML, since the test
    // below looks at o.Value. An HTML default of "&gt;&gt;" reads "the HTML &gt;&gt; (>>)".
    std::string value = o.Value.empty() ? "empty" : o.Value;
    // The command's texts are plain, but the library's defaults of these are HTML already.
    if (IsHTMLTextOption(o.Key) && !o.Value.empty())
      value = "the HTML " + value + " (" + ShownAsHTML(o.Value) + ")";
    // A field that describes itself says what its values are; the rest are told by their kind.
    std::string about = o.Description.empty() ? ValuesOf(o) : std::string(o.Description);
    // A password's default is told as "none" whatever o.Value holds, so that no password gets into
    // the manual. A yes or no option that is off ends in "; default: no.".
    about += "; default: " + (o.Kind == TOptionKind::okPassword ? std::string("none") : value) + ".";
    text += Tagged(o.Key, about);
  }
  return text;
}

std::string ExitStatusSection() {
  // Fixed text, to be changed together with the statuses the command returns, such as the 1 and 2
  // of ExportAndReport. 130 and 143 are 128 plus the signal's number, 2 for SIGINT and 15 for
  // SIGTERM.
  return "[EXIT STATUS]\n" + Tagged("0", "Every export succeeded.") +
         Tagged("1", "An export failed (its message tells why), or standard output could not be written.") +
         Tagged("2",
                "Bad usage, a bad option or a bad recording; nothing was written. With several INPUTs, "
                "2 when any input was bad, else 1 when any export failed.") +
         Tagged("130, 143", "Stopped by SIGINT or SIGTERM; the unfinished files were removed.");
}

}  // namespace

std::string ManualSections() {
  // Each section ends in a line break, so the next bracketed heading starts a line, as help2man
  // needs to recognize it.
  return ExamplesSection() + RecordingSection() + OptionsSection() + ExitStatusSection();
}

}  // namespace velto
