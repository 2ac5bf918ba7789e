#include "registry/export_support.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <system_error>
#include <thread>

#include "formats/web/web_page.h"
#include "platform/classlib/text_routines.h"
#include <velto/exceptions.h>
#include <velto/module.h>
#include <velto/option_setter.h>

namespace velto {

namespace fs = std::filesystem;

std::string_view TokenOf(const TExportFilterClass& Class) {
  const TModuleFormat* f = FindModuleFormat(Class);
  return f ? f->Format.Token : std::string_view();
}

std::vector<TFormat> RegisteredFormats() {
  std::vector<TFormat> formats;
  for (const TExportFilterClass* c : ExportFilterLibrary.Filters())
    if (std::string_view token = TokenOf(*c); !token.empty()) formats.push_back({token, c});
  return formats;
}

std::string RegisteredList() {
  std::string s;
  for (const TFormat& f : RegisteredFormats()) s += std::string(f.Token) + ", ";
  return s + "or all";
}

const TExportFilterClass* FindRegistered(std::string_view Token) {
  const TModuleFormat* f = FindModuleFormat(Token);
  return f && ExportFilterLibrary.Contains(f->Class) ? &f->Class : nullptr;
}

std::string LowerExtension(const TExportFilterClass& Class) {
  std::string ext(Class.Extension);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

namespace {
// The web pages' titles and link texts: HTML text to the library, which writes them into the pages
// as they are.
constexpr std::string_view HTMLTextOptions[] = {"html.prevlinktext", "html.nextlinktext", "html.title",
                                                "css2.prevlinktext", "css2.nextlinktext", "css2.title"};
}  // namespace

void SetPlainOption(std::string_view Key, std::string_view Value) {
  if (std::none_of(std::begin(HTMLTextOptions), std::end(HTMLTextOptions),
                   [&](std::string_view k) { return SameText(k, Key); })) {
    SetOption(Key, Value);
    return;
  }
  std::string html;
  AppendHTMLEscaped(html, Value, false);
  SetOption(Key, html);
}

unsigned AvailableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

void TCreatedFolders::Create(const fs::path& Dir) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path d = Dir; !d.empty() && !fs::exists(d, ec); d = d.parent_path()) missing.push_back(d);
  fs::create_directories(Dir, ec);
  if (ec) throw Exception("cannot create the folder \"" + Dir.string() + "\": " + ec.message());
  Created.insert(Created.end(), missing.begin(), missing.end());
}

TCreatedFolders::~TCreatedFolders() {
  // The deepest first; rmdir fails, harmlessly, on a folder that is not empty.
  std::sort(Created.begin(), Created.end(), [](const fs::path& A, const fs::path& B) {
    return std::distance(A.begin(), A.end()) > std::distance(B.begin(), B.end());
  });
  for (const fs::path& d : Created) ::rmdir(d.c_str());
}

}  // namespace velto
