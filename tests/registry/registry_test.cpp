/*
 * Checks the module's process-wide state from three sides: the registry of filter classes, the
 * option objects that writers read, and the format table that ties tokens, classes and option keys
 * together. The registry, its change hook and the option container are shared by these tests, so a
 * test that alters one of them has to put it back. ModuleUnload followed by ModuleLoad is the
 * reset: it registers the writers again in load order and gives options with their defaults.
 * Options are set by name or through the container, and a filter copies them when it is created,
 * so later changes to the module's options do not reach it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "formats/web/html_filter.h"
#include "support/test_support.h"
#include <velto/filter_library.h>
#include <velto/module.h>
#include <velto/option_setter.h>
#include <velto/velto_options.h>
#include <velto/version.h>

namespace velto {
namespace {

// The names are views, not copies. They are still compared after ModuleUnload, so the text of a
// FilterName has to outlive its registration.
std::vector<std::string_view> RegisteredNames() {
  std::vector<std::string_view> names;
  for (auto* c : ExportFilterLibrary.Filters()) names.push_back(c->FilterName);
  return names;
}

// Counts the engine registry's AddFilter and RemoveFilter calls.
struct TCallCounter {
  // Static because Count is installed without an object to reach; every TCallCounter therefore
  // shares the same two numbers.
  static inline int Adds = 0, Removes = 0;
  // The conditional yields the counter itself, not its value, so the increment lands on Adds or on
  // Removes.
  static void Count(bool Added, const TExportFilterClass&) { (Added ? Adds : Removes)++; }
  // The counters are zeroed before the hook is set, so only calls made during this object's life
  // are counted.
  TCallCounter() {
    Adds = Removes = 0;
    ExportFilterLibrary.OnChange = &Count;
  }
  // Clears the hook and does not restore an earlier one, so two counters must not overlap. Without
  // this, registry changes in later tests would still be counted.
  ~TCallCounter() { ExportFilterLibrary.OnChange = nullptr; }
};

TEST(Registry, ElevenWritersInTheirFixedOrder) {
  struct {
    std::string_view Name, Extension;
  } expected[] = {{"Lotus 123 File", "WK1"},  {"Quattro File", "WQ1"}, {"Excel File", "XLS"},
                  {"Bitmap File", "BMP"},     {"JPEG File", "JPG"},    {"RTF File", "RTF"},
                  {"HTML File", "HTM"},       {"CSS2 File", "HTM"},    {"Adobe PDF File", "PDF"},
                  {"Excel Workbook", "XLSX"}, {"PNG File", "PNG"}};
  // Reloading first makes the list independent of what earlier tests withdrew or registered again.
  ModuleUnload();
  ModuleLoad();
  const auto& filters = ExportFilterLibrary.Filters();
  // The assertion has to stop the test here, because the loop runs over the registered filters and
  // one filter too many would index past the end of expected.
  ASSERT_EQ(filters.size(), std::size(expected));
  for (std::size_t i = 0; i < filters.size(); ++i) {
    EXPECT_EQ(filters[i]->FilterName, expected[i].Name);
    EXPECT_EQ(filters[i]->Description, expected[i].Name);
    EXPECT_EQ(filters[i]->Extension, expected[i].Extension);
    // The instance has to give the same name and extension as the class that created it.
    auto filter = filters[i]->Create("x");
    EXPECT_EQ(filter->GetFilterName(), expected[i].Name);
    EXPECT_EQ(filter->GetExtension(), expected[i].Extension);
  }
}

TEST(Registry, FiltersAnswerTheirTexts) {
  // The address identifies the class: the lookups below must return this very object, not an equal
  // one.
  const TExportFilterClass& html = FilterClassOf<THTMLFilter>();
  EXPECT_EQ(ExportFilterLibrary.FindByName("html file"), &html);
  // HTML and CSS2 both carry the extension HTM; the lookup has to give the HTML class. Both
  // lookups are asked in lower case although the registered texts are not.
  EXPECT_EQ(ExportFilterLibrary.FindByExtension("htm"), &html);
  auto filter = html.Create("x.htm");
  EXPECT_EQ(filter->GetFilterName(), "HTML File");
  EXPECT_EQ(filter->GetDescription(), "HTML File");
  EXPECT_EQ(filter->GetExtension(), "HTM");
  EXPECT_EQ(filter->GetFileName(), "x.htm");
  EXPECT_FALSE(filter->GetStreaming());
}

// What the registry creates is the engine's filter type, and on it the files of a job are listed,
// or handed over one by one, without a cast: for every format, page files and job files alike.
TEST(Registry, CreatedFiltersListOrHandOverTheirFilesWithoutACast) {
  for (const TModuleFormat& format : ModuleFormats()) {
    // Names the format in a failure message, since the same checks run for each entry of the
    // table.
    SCOPED_TRACE(format.Format.Token);
    test::TTempDir dir;
    const std::string job = dir.File("report." + std::string(format.Format.Extension));
    // One whole job in the order a filter expects: Start, then NewPage, TextOut and EndPage for
    // each page, then Finish. It is run twice on the same filter below, so a filter must be usable
    // again after Finish.
    const auto export_two_pages = [&](TExportFilter& filter) {
      const TFont font;
      filter.Start(2100, 2970, font);
      for (const char* text : {"one", "two"}) {
        filter.NewPage();
        filter.TextOut(100, 100, font, clWhite, taLeftJustify, text);
        filter.EndPage();
      }
      filter.Finish();
    };

    std::unique_ptr<TExportFilter> filter = format.Class.Create(job);
    export_two_pages(*filter);
    const std::vector<std::string> listed = filter->WrittenFiles();
    // Two pages give two files where each page is a file of its own, and one file where the job is
    // written as a whole.
    ASSERT_EQ(listed.size(), format.Format.PageFiles ? 2u : 1u);
    if (!format.Format.PageFiles) {
      // Only a job file bears the name that was asked for; page files may be named differently, as
      // RPT0001.HTM is for web pages.
      EXPECT_EQ(listed[0], job);
    }
    for (const std::string& file : listed) EXPECT_TRUE(std::filesystem::exists(file)) << file;

    std::vector<std::string> handed;
    // With the callback set, names go to it instead of to the list. The job writes to the same
    // path again, so the names handed over must equal those listed before, in the same order.
    filter->OnFileWritten = [&](const std::string& Name) { handed.push_back(Name); };
    export_two_pages(*filter);
    EXPECT_EQ(handed, listed);
    EXPECT_TRUE(filter->WrittenFiles().empty());  // the next job starts a new list, and keeps none
  }
}

TEST(Registry, VisibleRegistersAndWithdrawsWhateverItHeld) {
  TVeltoOptions& options = VeltoFilters();
  EXPECT_EQ(&options, &VeltoFilters());  // one container
  THTMLFilterOptions& html = *options.HTMLOptions;
  const TExportFilterClass& cls = FilterClassOf<THTMLFilter>();
  // Created with Visible false although the writer is registered.
  EXPECT_FALSE(html.Visible());
  EXPECT_TRUE(ExportFilterLibrary.Contains(cls));

  // Installed only after the first checks, so the counts below come from the SetVisible calls
  // alone.
  TCallCounter counter;
  html.SetVisible(false);  // already false: still withdraws
  EXPECT_FALSE(ExportFilterLibrary.Contains(cls));
  EXPECT_EQ(TCallCounter::Removes, 1);
  html.SetVisible(true);
  html.SetVisible(true);  // twice: AddFilter twice, one entry
  EXPECT_TRUE(html.Visible());
  EXPECT_EQ(TCallCounter::Adds, 2);
  // Counts by address: two AddFilter calls for one class must leave a single entry.
  EXPECT_EQ(std::count(ExportFilterLibrary.Filters().begin(), ExportFilterLibrary.Filters().end(), &cls),
            1);
}

TEST(Registry, UnloadRemovesInLoadOrderAndLoadRestores) {
  std::vector<std::string_view> before = RegisteredNames();
  // Static so that the lambda below can use it without a capture; it also keeps its contents
  // between runs in one process, hence the clear that follows.
  static std::vector<std::string_view> log;
  log.clear();
  ExportFilterLibrary.OnChange = [](bool, const TExportFilterClass& c) { log.push_back(c.FilterName); };
  ModuleUnload();
  EXPECT_TRUE(ExportFilterLibrary.Filters().empty());
  // The removals are copied out before the log is emptied, so the same hook can then record the
  // additions of ModuleLoad on their own.
  std::vector<std::string_view> removed = log;
  log.clear();
  ModuleLoad();
  ExportFilterLibrary.OnChange = nullptr;
  EXPECT_EQ(removed, log);  // the same order, not the reverse
  // The list itself must stand in the order in which the filters were added.
  EXPECT_EQ(RegisteredNames(), log);
  (void)before;
}

TEST(Registry, UnloadDestroysTheContainerItCreated) {
  // The container is fetched anew after the reload, as a reference taken before ModuleUnload would
  // point to a destroyed object.
  VeltoFilters().HTMLOptions->Title = "changed";
  ModuleUnload();
  ModuleLoad();
  EXPECT_EQ(VeltoFilters().HTMLOptions->Title, "");  // a new container with the defaults
}

TEST(Options, Defaults) {
  // Earlier tests may have changed options; the reload brings the defaults back before they are
  // read.
  ModuleUnload();
  ModuleLoad();
  TVeltoOptions& o = VeltoFilters();
  EXPECT_EQ(o.HTMLOptions->PrevLinkText, "&lt&lt");
  EXPECT_EQ(o.HTMLOptions->NextLinkText, "&gt&gt");
  EXPECT_FALSE(o.HTMLOptions->UseFileName);
  EXPECT_EQ(o.CSS2Options->PrevLinkText, "&lt&lt");
  EXPECT_EQ(o.CSS2Options->Title, "");
  EXPECT_EQ(o.PDFOptions->Creator, std::string("Velto Filters ") + Version());
  EXPECT_EQ(o.PDFOptions->Author, "");  // no name of ours put in the place of the report's author
  EXPECT_FALSE(o.PDFOptions->EmbedFonts);
  EXPECT_EQ(o.PDFOptions->Title, "");
  EXPECT_EQ(o.BMPOptions->PixelFormat, pf8bit);
  EXPECT_EQ(o.JPEGOptions->PixelFormat, pf8bit);
  EXPECT_FALSE(o.JPEGOptions->UseFileName);
  EXPECT_EQ(o.PNGOptions->PixelFormat, pf24bit);  // lossless, so true colour
  EXPECT_FALSE(o.PNGOptions->UseFileName);
  // A workbook reads numbers as numbers and places runs by position; the worksheets keep text
  // cells in line order.
  EXPECT_EQ(o.XLSXOptions->Numbers, TNumberStyle::Point);
  EXPECT_EQ(o.XLSXOptions->Columns, TColumnPlacement::Position);
  // The three pointers are of different types, and a braced list in a loop needs one common type,
  // hence the casts to the shared base.
  for (const TSheetOptions* sheet : {static_cast<const TSheetOptions*>(o.XLSOptions),
                                     static_cast<const TSheetOptions*>(o.WK1Options),
                                     static_cast<const TSheetOptions*>(o.WQ1Options)}) {
    EXPECT_EQ(sheet->Numbers, TNumberStyle::None);
    EXPECT_EQ(sheet->Columns, TColumnPlacement::Order);
  }
}

TEST(Options, SetByNameIsWhatTheWritersRead) {
  ModuleUnload();
  ModuleLoad();
  // The part before the dot and the part after it are both matched in any letter case, as the
  // differently written keys here show.
  SetOption("HTML.Title", "Sales");
  SetOption("html.usefilename", "yes");
  SetOption("css2.usefilename", "0");
  SetOption("pdf.author", "Ann");
  SetOption("bmp.pixelformat", "24");
  SetOption("jpeg.pixelformat", "device");
  SetOption("xls.numbers", "Yes");
  SetOption("wk1.numbers", "comma");
  SetOption("wq1.columns", "position");
  SetOption("xlsx.numbers", "comma");
  SetOption("png.pixelformat", "4");
  SetOption("PNG.UseFileName", "yes");
  TVeltoOptions& o = VeltoFilters();
  EXPECT_EQ(o.HTMLOptions->Title, "Sales");
  // Comparing addresses shows that there is one object and no copy to keep in step: what SetOption
  // writes is what both the writer and the container see.
  EXPECT_EQ(&HTMLFilterOptions(), o.HTMLOptions);  // the container shows the writers' own objects
  EXPECT_TRUE(o.HTMLOptions->UseFileName);
  EXPECT_FALSE(o.CSS2Options->UseFileName);
  EXPECT_EQ(o.PDFOptions->Author, "Ann");
  EXPECT_EQ(o.BMPOptions->PixelFormat, pf24bit);
  EXPECT_EQ(o.JPEGOptions->PixelFormat, pfDevice);
  EXPECT_EQ(o.XLSOptions->Numbers, TNumberStyle::Point);  // yes means point
  EXPECT_EQ(o.WK1Options->Numbers, TNumberStyle::Comma);
  EXPECT_EQ(o.WQ1Options->Columns, TColumnPlacement::Position);
  EXPECT_EQ(o.XLSOptions->Columns, TColumnPlacement::Order);
  EXPECT_EQ(o.XLSXOptions->Numbers, TNumberStyle::Comma);
  EXPECT_EQ(&XLSXFilterOptions(), o.XLSXOptions);
  EXPECT_EQ(o.PNGOptions->PixelFormat, pf4bit);
  EXPECT_TRUE(o.PNGOptions->UseFileName);
  EXPECT_EQ(&PNGFilterOptions(), o.PNGOptions);
  EXPECT_EQ(o.BMPOptions->UseFileName, false);
  EXPECT_EQ(o.CSS2Options->Title, "");  // formats keep their own options
  // Puts the defaults back, so that the values set here do not reach the tests that follow.
  ModuleUnload();
  ModuleLoad();
}

TEST(Options, EachFilterCopiesTheModulesAtItsCreationAndKeepsItsOwn) {
  ModuleUnload();
  ModuleLoad();
  test::TTempDir dir;
  // Set before the filters are created, so that both copies start with this title.
  SetOption("html.title", "Module");
  const TExportFilterClass& html = FindModuleFormat("html")->Class;
  // The two jobs need separate folders: web pages are named RPT0001.HTM whatever the job file is
  // called, so in one folder both threads would write the same file. The folders need to exist
  // only by the time the jobs start.
  std::unique_ptr<TExportFilter> a = html.Create((dir.Path() / "a" / "a.htm").string());
  std::unique_ptr<TExportFilter> b = html.Create((dir.Path() / "b" / "b.htm").string());
  std::filesystem::create_directories(dir.Path() / "a");
  std::filesystem::create_directories(dir.Path() / "b");
  ASSERT_NE(FilterOptionsAs<THTMLFilterOptions>(*a), nullptr);
  EXPECT_EQ(FilterOptionsAs<THTMLFilterOptions>(*a)->Title, "Module");
  // One filter is changed by option name and the other through its options object; both ways must
  // reach that filter's own copy.
  SetOption(*a, "HTML.Title", "Ann's");
  FilterOptionsAs<THTMLFilterOptions>(*b)->Title = "Bob's";
  SetOption("html.title", "Later");  // the filters made before keep their own
  // Two jobs at once, on two threads, each with its own title.
  auto job = [](TExportFilter& Filter) {
    Filter.Start(2100, 2970, TFont{});
    Filter.NewPage();
    Filter.TextOut(100, 100, TFont{}, clWhite, taLeftJustify, "x");
    Filter.EndPage();
    Filter.Finish();
  };
  // A std::thread copies its arguments unless told otherwise; std::ref hands the job the filter
  // itself.
  std::thread first(job, std::ref(*a));
  std::thread second(job, std::ref(*b));
  // Both jobs must have finished before their files are read.
  first.join();
  second.join();
  EXPECT_NE(test::ReadFile((dir.Path() / "a" / "RPT0001.HTM").string()).find("<TITLE>Ann's</TITLE>"), std::string::npos);
  EXPECT_NE(test::ReadFile((dir.Path() / "b" / "RPT0001.HTM").string()).find("<TITLE>Bob's</TITLE>"), std::string::npos);
  // Neither filter's own title may have found its way back into the module's options.
  EXPECT_EQ(HTMLFilterOptions().Title, "Later");
  // The temporary filter lives to the end of the full expression, so its options can still be read
  // here. Being created last, it takes the module's current title.
  EXPECT_EQ(FilterOptionsAs<THTMLFilterOptions>(*html.Create("c.htm"))->Title, "Later");

  // A key of another format, options of another class, a filter that is not the module's.
  try {
    SetOption(*a, "pdf.title", "x");
    ADD_FAILURE() << "pdf.title set on an HTML filter";
  } catch (const EOptionError& e) {
    EXPECT_STREQ(e.what(), "option pdf.title is not an option of this filter, which writes html");
  }
  // Asking for options of another class gives null, not a pointer of the wrong type.
  EXPECT_EQ(FilterOptionsAs<TPDFFilterOptions>(*a), nullptr);
  // A filter class outside the module's formats: it has no options, so the lookup gives null and
  // setting one by name throws.
  struct TOwnFilter : TExportFilter {
    using TExportFilter::TExportFilter;
  } own("own.txt");
  EXPECT_EQ(FilterOptions(own), nullptr);
  EXPECT_THROW(SetOption(own, "html.title", "x"), EOptionError);
  // RTF has no option keys, yet its filters still carry an options object.
  EXPECT_NE(FilterOptions(*FindModuleFormat("rtf")->Class.Create("r.rtf")), nullptr);
  ModuleUnload();
  ModuleLoad();
}

// There is no reload at the start, so the defaults expected at the end depend on the options being
// at their defaults on entry.
TEST(Options, BadNamesAndValuesSayWhatIsAcceptedAndChangeNothing) {
  // One byte over the limit of 127. It is declared before the table because the table keeps only a
  // pointer to its characters.
  const std::string LongPassword(128, 'p');
  struct {
    const char* Key;
    const char* Value;
    const char* Message;
  } cases[] = {
      {"html.colour", "x", "unknown option \"html.colour\"; the options are html.prevlinktext"},
      {"title", "x", "unknown option \"title\""},
      {"html.usefilename", "maybe",
       "bad value \"maybe\" for option html.usefilename: expected true or false"},
      {"bmp.pixelformat", "12",
       "bad value \"12\" for option bmp.pixelformat: expected 1, 4, 8, 15, 16, 24, 32"},
      {"png.pixelformat", "2",
       "bad value \"2\" for option png.pixelformat: expected 1, 4, 8, 15, 16, 24, 32"},
      {"xls.numbers", "euro", "bad value \"euro\" for option xls.numbers: expected no, yes, point or comma"},
      {"wq1.columns", "", "bad value \"\" for option wq1.columns: expected order or position"},
      {"pdf.outline", "chapters", "bad value \"chapters\" for option pdf.outline: expected marks, pages or none"},
      // Both creation days are days of the calendar, or nothing for today.
      {"pdf.creationdate", "20260229",
       "bad value \"20260229\" for option pdf.creationdate: "
       "expected a day as yyyymmdd (20261224), or nothing for today"},
      {"xlsx.creationdate", "2026-12-24",
       "bad value \"2026-12-24\" for option xlsx.creationdate: "
       "expected a day as yyyymmdd (20261224), or nothing for today"},
      // A password that cannot be read, or would not open the file as given.
      {"pdf.userpassword", "@/nonexistent/pw", "pdf.userpassword: cannot read @/nonexistent/pw: No such file or directory"},
      {"pdf.ownerpassword", "@/", "pdf.ownerpassword: cannot read @/: Is a directory"},
      {"pdf.ownerpassword", "env:VELTO_NO_SUCH_VARIABLE",
       "pdf.ownerpassword: cannot read env:VELTO_NO_SUCH_VARIABLE: no such environment variable"},
      {"pdf.userpassword", "env:", "pdf.userpassword: cannot read env:: no such environment variable"},
      {"pdf.userpassword", LongPassword.c_str(), "pdf.userpassword: the password is longer than 127 bytes of UTF-8"},
      {"pdf.userpassword", "caf\xE9", "pdf.userpassword: the password is not UTF-8"},
      {"pdf.permissions", "print,scan",
       "bad value \"print,scan\" for option pdf.permissions: expected a comma list of print, copy, change, "
       "annotate, or all or none"},
      {"pdf.permissions", "print,", "bad value \"print,\" for option pdf.permissions"},
      {"pdf.permissions", "", "bad value \"\" for option pdf.permissions"},
  };
  for (auto& c : cases) {
    // Setting and checking must refuse the same values with the same message.
    for (auto set : {&SetOption, &CheckOption}) {
      try {
        set(c.Key, c.Value);
        ADD_FAILURE() << c.Key << " accepted";
      } catch (const EOptionError& e) {
        // The message need only begin with the expected text: searching backwards from position 0
        // can match only at the start. This lets a case leave out a long tail such as the list of
        // all options.
        EXPECT_EQ(std::string(e.what()).rfind(c.Message, 0), 0u) << e.what();
      }
    }
  }
  // Each bad value also went through SetOption above, so a default here shows that a refused value
  // was not stored.
  EXPECT_EQ(PDFFilterOptions().CreationDate, "");
  CheckOption("pdf.creationdate", "");
  // 2024 is a leap year, so 29 February exists; the same day in 2026 is among the refused cases.
  CheckOption("pdf.creationdate", "20240229");
  CheckOption("html.title", "Checked");  // a good value is only checked
  EXPECT_EQ(HTMLFilterOptions().Title, "");
  EXPECT_EQ(BMPFilterOptions().PixelFormat, pf8bit);
  EXPECT_EQ(PDFFilterOptions().UserPassword, "");
  EXPECT_EQ(PDFFilterOptions().Permissions, ppAll);
}

// A password as itself, from a file's first line or from the environment, so that it need not
// show in a process list; the permissions as a comma list of their names, all or none.
TEST(Options, PasswordsFromTheirSourcesAndPermissionsByName) {
  ModuleUnload();
  ModuleLoad();
  test::TTempDir dir;
  // Exactly at the limit of 127 bytes, so it must be accepted. In the file case a second line of
  // 254 bytes follows, which must not count towards the length.
  const std::string longest(127, 'x');
  // Writes a file in the temporary folder and returns the option value that refers to it, an @
  // followed by the path.
  auto write = [&](const char* Name, const std::string& Bytes) {
    test::WriteFile(dir.File(Name), Bytes);
    return "@" + dir.File(Name);
  };
  ::setenv("VELTO_TEST_PASSWORD", "from the environment", 1);
  struct {
    std::string Value;
    std::string Password;
  } passwords[] = {
      {"s3cret", "s3cret"},
      {"", ""},
      {write("crlf", "first line\r\nsecond line\r\n"), "first line"},
      {write("no-line-end", "whole file"), "whole file"},
      {write("empty", ""), ""},
      {write("longest", longest + "\n" + longest + longest), longest},
      {"env:VELTO_TEST_PASSWORD", "from the environment"},
      {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
  };
  for (const auto& p : passwords) {
    // Both passwords are set from each source in turn, each value replacing the one before; the
    // empty value must clear them.
    SetOption("pdf.userpassword", p.Value);
    SetOption("pdf.ownerpassword", p.Value);
    EXPECT_EQ(PDFFilterOptions().UserPassword, p.Password) << p.Value;
    EXPECT_EQ(PDFFilterOptions().OwnerPassword, p.Password) << p.Value;
  }
  ::unsetenv("VELTO_TEST_PASSWORD");
  // A line too long for a password, also from a file with no line end at all.
  for (const std::string& file : {write("too-long", std::string(128, 'x') + "\n"), std::string("@/dev/zero")}) {
    // /dev/zero has no line feed and no end, so the read has to give up once the limit is passed;
    // waiting for the end of the line would never return.
    try {
      SetOption("pdf.userpassword", file);
      ADD_FAILURE() << file << " accepted";
    } catch (const EOptionError& e) {
      EXPECT_STREQ(e.what(), "pdf.userpassword: the password is longer than 127 bytes of UTF-8");
    }
  }
  // Names combine as bits in any order and letter case, with spaces around them ignored:
  // "copy,print" gives ppPrint | ppCopy, and all four names together equal ppAll.
  struct {
    const char* Value;
    std::uint8_t Permissions;
  } permissions[] = {
      {"none", ppNone},          {"ALL", ppAll},       {"print", ppPrint},
      {"copy,print", ppPrint | ppCopy}, {" change , Annotate ", ppChange | ppAnnotate},
      {"print,copy,change,annotate", ppAll},
  };
  for (const auto& p : permissions) {
    SetOption("pdf.permissions", p.Value);
    EXPECT_EQ(PDFFilterOptions().Permissions, p.Permissions) << p.Value;
  }
  // The passwords and permissions would otherwise apply to PDF filters created by later tests.
  ModuleUnload();
  ModuleLoad();
}

TEST(Formats, OneListGivesTheCommandsNamesTheOptionKeysAndTheReadersRules) {
  std::vector<std::string> tokens;
  for (const TModuleFormat& f : ModuleFormats()) {
    tokens.emplace_back(f.Format.Token);
    // Lookups must return the table's own entry, so addresses are compared.
    EXPECT_EQ(FindModuleFormat(f.Class), &f);
    EXPECT_EQ(f.Class.FilterName, f.Format.FilterName);
    // The one lookup takes the filter's name as well as the token, in any letter case.
    EXPECT_EQ(FindModuleFormat(f.Format.FilterName), &f) << f.Format.FilterName;
    std::string lower(f.Format.FilterName);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char can hold.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(FindModuleFormat(lower), &f) << f.Format.FilterName;
  }
  // This order differs from the registration order, which begins with the Lotus writer. The
  // positions used below count from 0 in this list: xlsx is 5, jpeg 9 and png 10.
  EXPECT_EQ(tokens, (std::vector<std::string>{"html", "css2", "rtf", "pdf", "xls", "xlsx", "wk1", "wq1",
                                              "bmp", "jpeg", "png"}));
  EXPECT_EQ(FindModuleFormat("JPEG"), &ModuleFormats()[9]);
  EXPECT_EQ(FindModuleFormat("XLSX"), &ModuleFormats()[5]);
  EXPECT_EQ(FindModuleFormat("Png"), &ModuleFormats()[10]);
  EXPECT_EQ(FindModuleFormat("docx"), nullptr);
  const std::vector<std::string> keys = OptionKeys();
  // The first and last keys belong to the first and last formats of the table.
  EXPECT_EQ(keys.front(), "html.prevlinktext");
  EXPECT_EQ(keys.back(), "png.usefilename");
  // The exact count makes an added or dropped option show up here, even one that is not looked for
  // by name below.
  EXPECT_EQ(keys.size(), 37u);
  EXPECT_NE(std::find(keys.begin(), keys.end(), "pdf.tagged"), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "pdf.language"), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "png.pixelformat"), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "xlsx.numbers"), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "xlsx.columns"), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "pdf.embedfonts"), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "pdf.compress"), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "pdf.outline"), keys.end());
  EXPECT_EQ(RecordingOptionRules().FormatsWithoutOptions, (std::vector<std::string>{"rtf"}));
}

}  // namespace
}  // namespace velto
