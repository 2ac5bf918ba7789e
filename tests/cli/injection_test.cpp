// A recording, its options, --set and the input's file name are outside data: velto-export never
// lets them become markup or script in a web page. Each row exports a two-page report with the
// command and reads the pages back with html5lib, as a browser parses them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "command_runner.h"
#include "support/test_support.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunCommand;
using test::RunExport;
using test::TOutcome;
using test::TTempDir;
using test::WriteFile;

// Any text as one shell word.
std::string Word(std::string_view Text) {
  // Single quotes stop the shell from interpreting anything but the quote itself, which is closed,
  // escaped and reopened: it's becomes 'it'\''s'. An empty text still gives one word, ''.
  std::string s = "'";
  for (char c : Text) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return s + "'";
}

// Options is a bare JSON member without outer braces, or empty; the comma is added just when there
// is one, since a stray comma would make the recording malformed. Two pages are the fewest that
// give both a link to a next page and a link to a previous one.
std::string Recording(std::string_view Options) {
  return "{" + std::string(Options) + (Options.empty() ? "" : ", ") +
         R"("pages": [{"runs": [{"x": 1, "y": 2, "text": "a"}]}, {"runs": [{"x": 1, "y": 2, "text": "b"}]}]})";
}

// For each page: its elements' names, its title and every link, with its text and its target
// resolved against the page's own file URL (the scheme, then the path's bytes). Texts are
// hexadecimal UTF-8.
const char* const ReadPages = R"(import sys, os, pathlib, html5lib, urllib.parse
for path in sys.argv[1:]:
    doc = html5lib.parse(open(path, 'rb').read(), namespaceHTMLElements=False)
    print('PAGE ' + os.fsencode(path).hex())
    print('TAGS ' + ' '.join(sorted({e.tag for e in doc.iter() if isinstance(e.tag, str)})))
    print('TITLE ' + ''.join(doc.find('head/title').itertext()).encode('utf-8').hex())
    for a in doc.iter('a'):
        target = urllib.parse.urlsplit(urllib.parse.urljoin(pathlib.Path(path).absolute().as_uri(), a.get('href')))
        print('LINK ' + ''.join(a.itertext()).encode('utf-8').hex() + ' ' + target.scheme + ' ' +
              urllib.parse.unquote_to_bytes(target.path).hex())
)";

// One LINK line of the script. Text and Target are decoded from hexadecimal to bytes, while Scheme
// is printed as it is.
struct TLink {
  std::string Text;
  std::string Scheme;
  std::string Target;  // a file's path
};

// Tags holds the distinct element names, sorted and joined by spaces, so the tests look for a name
// in it as a substring.
struct TPageView {
  std::string Tags, Title;
  std::vector<TLink> Links;
};

std::string FromHex(std::string_view Hex) {
  std::string s;
  // Takes two digits a step, so "C3A9" gives the two bytes C3 and A9. Empty input gives an empty
  // string, as for a page without a title, and an odd last digit is left out. std::stoi throws if
  // a pair doesn't start with a hexadecimal digit.
  for (std::size_t i = 0; i + 1 < Hex.size(); i += 2)
    s += static_cast<char>(std::stoi(std::string(Hex.substr(i, 2)), nullptr, 16));
  return s;
}

// The pages as html5lib reads them, by path.
std::map<std::string, TPageView> ReadBack(const TTempDir& Dir, const std::vector<std::string>& Pages) {
  WriteFile(Dir.File("pages.py"), ReadPages);
  std::string command = "/usr/bin/python3 " + Word(Dir.File("pages.py"));
  for (const std::string& p : Pages) command += " " + Word(p);
  std::string out;
  // Python's error output is merged into out, so a traceback shows up in the failure message. The
  // check doesn't stop the function: the callers must test the number of pages before they rely on
  // the result.
  EXPECT_EQ(RunCommand(command + " 2>&1", &out), 0) << out;
  std::map<std::string, TPageView> pages;
  // The page that the following TAGS, TITLE and LINK lines belong to. The pointer stays valid
  // while further pages are added, because std::map doesn't move its elements.
  TPageView* page = nullptr;
  for (const std::string& line : test::Lines(out)) {
    // A line without a space gives npos: kind is then the whole line and, as npos + 1 wraps to 0,
    // so is rest. Such a line matches no kind and ends as a failure below.
    const std::size_t space = line.find(' ');
    const std::string kind = line.substr(0, space), rest = line.substr(space + 1);
    if (kind == "PAGE") {
      // The script echoes the path it was given, so the key equals the string in Pages and callers
      // can look a page up by that same string.
      page = &pages[FromHex(rest)];
    } else if (page && kind == "TAGS") {
      page->Tags = rest;
    } else if (page && kind == "TITLE") {
      page->Title = FromHex(rest);
    } else if (page && kind == "LINK") {
      // Hexadecimal holds no spaces, so two spaces split the three fields. In "3e3e file 2f61"
      // they are at 4 and 9: the text is the first 4 characters, the scheme the 9 - 4 - 1 = 4 from
      // position 5, the target the rest.
      const std::size_t second = rest.find(' ', 0), third = rest.find(' ', second + 1);
      page->Links.push_back({FromHex(rest.substr(0, second)), rest.substr(second + 1, third - second - 1),
                             FromHex(rest.substr(third + 1))});
    } else {
      ADD_FAILURE() << "html5lib: " << line;
    }
  }
  return pages;
}

// One text option set through the recording, --set or both, with the exact bytes expected in the
// page and the text a parser must get back from them.
struct TTextCase {
  const char* Why;
  const char* Options;  // the recording's options, JSON
  // Pasted into the command line unchanged, so each row does its own shell quoting.
  const char* Set;      // --set arguments, shell words
  const char* Format;
  // The default link texts are written as &lt&lt and &gt&gt, without semicolons, and a parser
  // still reads << and >>. Texts that are set get full entities: a lone < is written as &lt;.
  std::string TitleBytes, PrevBytes, NextBytes;  // as written: the TITLE element, the links' contents
  std::string Title, Prev, Next;                 // as read back, UTF-8
};

// clang-format off
const TTextCase TextCases[] = {
  {"a recording's title closes the TITLE element for a script",
   R"("options": {"html": {"title": "</TITLE><script>alert(1)</script>"}})", "", "html",
   "<TITLE>&lt;/TITLE&gt;&lt;script&gt;alert(1)&lt;/script&gt;</TITLE>", "&lt&lt", "&gt&gt",
   "</TITLE><script>alert(1)</script>", "<<", ">>"},
  {"the same in CSS2 pages",
   R"("options": {"css2": {"title": "</TITLE><script>alert(1)</script>"}})", "", "css2",
   "<TITLE>&lt;/TITLE&gt;&lt;script&gt;alert(1)&lt;/script&gt;</TITLE>", "&lt&lt", "&gt&gt",
   "</TITLE><script>alert(1)</script>", "<<", ">>"},
  {"a recording's link text that loads an image",
   R"("options": {"html": {"nextlinktext": "<img src=x onerror=alert(1)>"}})", "", "html",
   "<TITLE></TITLE>", "&lt&lt", "&lt;img src=x onerror=alert(1)&gt;", "", "<<", "<img src=x onerror=alert(1)>"},
  {"--set's link text that closes the link", "",
   "--set 'css2.prevlinktext=</A><script>alert(1)</script>'", "css2",
   "<TITLE></TITLE>", "&lt;/A&gt;&lt;script&gt;alert(1)&lt;/script&gt;", "&gt&gt",
   "", "</A><script>alert(1)</script>", ">>"},
  {"a key in any letter case, an ampersand",
   "", "--set 'HTML.Title=Fish & Chips' --set 'html.PrevLinkText=<' --set 'html.nextlinktext=>'", "html",
   "<TITLE>Fish &amp; Chips</TITLE>", "&lt;", "&gt;", "Fish & Chips", "<", ">"},
  {"an entity shows as it was typed", R"("options": {"html": {"title": "&lt;b&gt; &amp"}})", "", "html",
   "<TITLE>&amp;lt;b&amp;gt; &amp;amp</TITLE>", "&lt&lt", "&gt&gt", "&lt;b&gt; &amp", "<<", ">>"},
  {"--set wins and is escaped once", R"("options": {"html": {"title": "<i>recorded</i>"}})",
   "--set 'html.title=<b>set</b>'", "html",
   "<TITLE>&lt;b&gt;set&lt;/b&gt;</TITLE>", "&lt&lt", "&gt&gt", "<b>set</b>", "<<", ">>"},
  {"converted to Windows-1252, then escaped", "", "--set 'html.title=Caf\xC3\xA9 <\xE2\x82\xAC>'", "html",
   "<TITLE>Caf\xE9 &lt;\x80&gt;</TITLE>", "&lt&lt", "&gt&gt", "Caf\xC3\xA9 <\xE2\x82\xAC>", "<<", ">>"},
  {"the library's defaults, set by none", "", "", "css2",
   "<TITLE></TITLE>", "&lt&lt", "&gt&gt", "", "<<", ">>"},
};
// clang-format on

TEST(Injection, TitlesAndLinkTextsTheCommandReadsArePlainText) {
  VELTO_REQUIRE_READERS("python3:html5lib");
  for (const TTextCase& c : TextCases) {
    SCOPED_TRACE(c.Why);
    TTempDir dir;
    WriteFile(dir.File("in.json"), Recording(c.Options));
    TOutcome o = RunExport(std::string("-q -f ") + c.Format + " -o x.htm " + c.Set + " in.json", dir.Path());
    ASSERT_EQ(o.Status, 0) << o.Err;
    const std::vector<std::string> files = {dir.File("RPT0001.HTM"), dir.File("RPT0002.HTM")};
    const std::string first = ReadFile(files[0]), second = ReadFile(files[1]);
    for (const std::string& page : {first, second})
      EXPECT_NE(page.find("\r\n" + c.TitleBytes + "\r\n"), std::string::npos) << page;
    EXPECT_NE(first.find("<A HREF=\"RPT0002.HTM\">" + c.NextBytes + "</A></B></H1></BODY>"),
              std::string::npos)
        << first;
    EXPECT_NE(second.find("<A HREF=\"RPT0001.HTM\">" + c.PrevBytes + "</A></B></H1></BODY>"),
              std::string::npos)
        << second;
    std::map<std::string, TPageView> pages = ReadBack(dir, files);
    ASSERT_EQ(pages.size(), 2u);
    for (const std::string& f : files) {
      const TPageView& page = pages[f];
      EXPECT_EQ(page.Tags.find("script"), std::string::npos) << page.Tags;
      EXPECT_EQ(page.Tags.find("img"), std::string::npos) << page.Tags;
      EXPECT_EQ(page.Title, c.Title);
      ASSERT_EQ(page.Links.size(), 1u);
    }
    EXPECT_EQ(pages[files[0]].Links[0].Text, c.Next);
    EXPECT_EQ(pages[files[1]].Links[0].Text, c.Prev);
  }
}

TEST(Injection, TextOptionsOfOtherFormatsAreNotEscaped) {
  VELTO_REQUIRE_READERS("pdfinfo");
  const std::string pdfinfo = test::FindProgram("pdfinfo");
  TTempDir dir;
  WriteFile(dir.File("in.json"), Recording(R"("options": {"pdf": {"author": "A & B <C>"}})"));
  TOutcome o = RunExport("-q -f pdf -o x.pdf --set 'pdf.title=<b>&amp;</b>' in.json", dir.Path());
  ASSERT_EQ(o.Status, 0) << o.Err;
  std::string info;
  ASSERT_EQ(RunCommand(pdfinfo + " " + Word(dir.File("x.pdf")) + " 2>&1", &info), 0) << info;
  info.insert(0, "\n");
  EXPECT_NE(info.find("\nTitle:           <b>&amp;</b>\n"), std::string::npos) << info;
  EXPECT_NE(info.find("\nAuthor:          A & B <C>\n"), std::string::npos) << info;
}

// Input must end in .json and Href in 0002.htm, because the test cuts off 5 and 8 characters to
// derive the other names.
struct TNameCase {
  const char* Why;
  std::string Input;  // the recording's file name: the pages are named after it
  std::string Href;   // as written: the link from page 1 to page 2
};

// clang-format off
const TNameCase NameCases[] = {
  {"an ordinary name keeps its bytes", "rep.json", "rep0002.htm"},
  {"a name that leaves the attribute for an image", "r\"><img src=x onerror=alert(1)>.json",
   "r%22%3E%3Cimg%20src=x%20onerror=alert(1)%3E0002.htm"},
  {"a name that reads as a scheme", "javascript:alert(1);.json", "javascript%3Aalert(1);0002.htm"},
  {"a fragment, a query, spaces", "my report #1?.json", "my%20report%20%231%3F0002.htm"},
  {"a percent sign", "100%.json", "100%250002.htm"},
  {"letters beyond ASCII, as the file system has them", "Caf\xC3\xA9.json", "Caf%C3%A90002.htm"},
  {"an ampersand, an attribute's entity", "a&b.json", "a&amp;b0002.htm"},
  {"a backslash, a separator to a browser", "back\\slash.json", "back%5Cslash0002.htm"},
  {"quotes and a tab", "it's\t\"done\".json", "it's%09%22done%220002.htm"},
};
// clang-format on

TEST(Injection, PageFileNamesAreLinkedAsURLs) {
  VELTO_REQUIRE_READERS("python3:html5lib");
  for (const TNameCase& c : NameCases) {
    SCOPED_TRACE(c.Why);
    TTempDir dir;
    WriteFile(dir.File(c.Input), Recording(""));
    TOutcome o = RunExport(
        "-q -f html,css2 -o out --set html.usefilename=yes --set css2.usefilename=yes " + Word(c.Input),
        dir.Path());
    ASSERT_EQ(o.Status, 0) << o.Err;
    const std::string stem = c.Input.substr(0, c.Input.size() - 5);
    const std::string back = c.Href.substr(0, c.Href.size() - 8) + "0001.htm";
    for (const char* format : {"html", "css2"}) {
      SCOPED_TRACE(format);
      const fs::path folder = dir.Path() / "out" / format;
      const std::vector<std::string> files = {(folder / (stem + "0001.htm")).string(),
                                              (folder / (stem + "0002.htm")).string()};
      EXPECT_EQ(test::Lines(o.Out).size(), 4u) << o.Out;
      const std::string first = ReadFile(files[0]), second = ReadFile(files[1]);
      EXPECT_NE(first.find("<A HREF=\"" + c.Href + "\">&gt&gt</A>"), std::string::npos) << first;
      EXPECT_NE(second.find("<A HREF=\"" + back + "\">&lt&lt</A>"), std::string::npos) << second;
      std::map<std::string, TPageView> pages = ReadBack(dir, files);
      ASSERT_EQ(pages.size(), 2u);
      for (std::size_t p = 0; p < 2; ++p) {
        const TPageView& page = pages[files[p]];
        EXPECT_EQ(page.Tags.find("img"), std::string::npos) << page.Tags;
        EXPECT_EQ(page.Tags.find("script"), std::string::npos) << page.Tags;
        ASSERT_EQ(page.Links.size(), 1u);
        EXPECT_EQ(page.Links[0].Text, p == 0 ? ">>" : "<<");
        EXPECT_EQ(page.Links[0].Scheme, "file");
        EXPECT_EQ(page.Links[0].Target, fs::absolute(files[1 - p]).string());  // the other page's file
      }
    }
  }
}

}  // namespace
}  // namespace velto
