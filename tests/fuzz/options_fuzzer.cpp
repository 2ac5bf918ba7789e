// Feeds KEY=VALUE lines to the options parser. Every line is either refused with an EOptionError,
// which changes nothing, or sets its option, which then reads back as the value it names while
// every other option keeps its value; CheckOption refuses exactly what SetOption refuses and never
// changes anything. What a value should give is worked out here from the rules the options are
// documented with (option_setter.h); the stored values are read through the options objects'
// own members, not through the table SetOption writes by, so a value stored in the wrong place or
// in the wrong form is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <velto/option_setter.h>
#include <velto/velto_options.h>

namespace {

using velto::VeltoFilters;

enum class TKind { Text, YesNo, PixelFormat, Numbers, Columns, Outline, Day, Password, Flags };

struct TOption {
  std::string Key;  // in lower case
  TKind Kind;
  std::function<std::string()> Read;  // the stored value, as text
};

template <class T>
std::string AsText(const T& Value) {
  if constexpr (std::is_same_v<T, std::string>)
    return Value;
  else
    return std::to_string(static_cast<int>(Value));
}

// Every option, each read through its options object's member.
const std::vector<TOption>& Options() {
  static const std::vector<TOption> options = [] {
    std::vector<TOption> o;
    auto add = [&](std::string Key, TKind Kind, auto Member) {
      o.push_back({std::move(Key), Kind, [Member] { return AsText(Member()); }});
    };
    auto web = [&](std::string Format, auto Get) {
      add(Format + ".title", TKind::Text, [Get] { return Get()->Title; });
      add(Format + ".prevlinktext", TKind::Text, [Get] { return Get()->PrevLinkText; });
      add(Format + ".nextlinktext", TKind::Text, [Get] { return Get()->NextLinkText; });
      add(Format + ".usefilename", TKind::YesNo, [Get] { return Get()->UseFileName; });
    };
    web("html", [] { return VeltoFilters().HTMLOptions; });
    web("css2", [] { return VeltoFilters().CSS2Options; });
    auto pdf = [] { return VeltoFilters().PDFOptions; };
    add("pdf.creator", TKind::Text, [pdf] { return pdf()->Creator; });
    add("pdf.title", TKind::Text, [pdf] { return pdf()->Title; });
    add("pdf.author", TKind::Text, [pdf] { return pdf()->Author; });
    add("pdf.keywords", TKind::Text, [pdf] { return pdf()->Keywords; });
    add("pdf.subject", TKind::Text, [pdf] { return pdf()->Subject; });
    add("pdf.creationdate", TKind::Day, [pdf] { return pdf()->CreationDate; });
    add("pdf.embedfonts", TKind::YesNo, [pdf] { return pdf()->EmbedFonts; });
    add("pdf.compress", TKind::YesNo, [pdf] { return pdf()->Compress; });
    add("pdf.userpassword", TKind::Password, [pdf] { return pdf()->UserPassword; });
    add("pdf.ownerpassword", TKind::Password, [pdf] { return pdf()->OwnerPassword; });
    add("pdf.permissions", TKind::Flags, [pdf] { return pdf()->Permissions; });
    add("pdf.outline", TKind::Outline, [pdf] { return pdf()->Outline; });
    add("pdf.tagged", TKind::YesNo, [pdf] { return pdf()->Tagged; });
    add("pdf.language", TKind::Text, [pdf] { return pdf()->Language; });
    auto sheet = [&](std::string Format, auto Get) {
      add(Format + ".numbers", TKind::Numbers, [Get] { return Get()->Numbers; });
      add(Format + ".columns", TKind::Columns, [Get] { return Get()->Columns; });
    };
    sheet("xls", [] { return VeltoFilters().XLSOptions; });
    sheet("xlsx", [] { return VeltoFilters().XLSXOptions; });
    sheet("wk1", [] { return VeltoFilters().WK1Options; });
    sheet("wq1", [] { return VeltoFilters().WQ1Options; });
    add("xlsx.creationdate", TKind::Day, [] { return VeltoFilters().XLSXOptions->CreationDate; });
    auto image = [&](std::string Format, auto Get) {
      add(Format + ".pixelformat", TKind::PixelFormat, [Get] { return Get()->PixelFormat; });
      add(Format + ".usefilename", TKind::YesNo, [Get] { return Get()->UseFileName; });
    };
    image("bmp", [] { return VeltoFilters().BMPOptions; });
    image("jpeg", [] { return VeltoFilters().JPEGOptions; });
    image("png", [] { return VeltoFilters().PNGOptions; });
    return o;
  }();
  return options;
}

std::string Lower(std::string_view S) {
  std::string s(S);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::optional<std::string> Named(std::string_view Value, const std::map<std::string, std::string>& Names) {
  const auto at = Names.find(Lower(Value));
  if (at == Names.end()) return std::nullopt;
  return at->second;
}

// Whether Value is a day of the calendar as yyyymmdd from 1900 on.
bool IsDay(std::string_view V) {
  if (V.size() != 8) return false;
  int n[8];
  for (int i = 0; i < 8; ++i) {
    if (V[static_cast<std::size_t>(i)] < '0' || V[static_cast<std::size_t>(i)] > '9') return false;
    n[i] = V[static_cast<std::size_t>(i)] - '0';
  }
  const int year = n[0] * 1000 + n[1] * 100 + n[2] * 10 + n[3], month = n[4] * 10 + n[5],
            day = n[6] * 10 + n[7];
  if (year < 1900 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
  const int days = month == 2                                                ? (leap ? 29 : 28)
                   : (month == 4 || month == 6 || month == 9 || month == 11) ? 30
                                                                             : 31;
  return day <= days;
}

// Whether V is UTF-8: no overlong form, no surrogate, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view V) {
  for (std::size_t i = 0; i < V.size();) {
    const auto c = static_cast<unsigned char>(V[i]);
    const std::size_t n = c < 0x80                ? 1
                          : c >= 0xC2 && c < 0xE0 ? 2
                          : c >= 0xE0 && c < 0xF0 ? 3
                          : c >= 0xF0 && c < 0xF5 ? 4
                                                  : 0;
    if (n == 0 || i + n > V.size()) return false;
    std::uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto t = static_cast<unsigned char>(V[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}

// The permissions a comma list names (print 1, copy 2, change 4, annotate 8), all or none, as the
// stored number; nothing for a list with an unknown or empty name.
std::optional<std::string> Permissions(std::string_view Value) {
  auto trim = [](std::string_view v) {
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return Lower(v);
  };
  if (trim(Value) == "none") return "0";
  if (trim(Value) == "all") return "15";
  const std::map<std::string, int> flags = {{"print", 1}, {"copy", 2}, {"change", 4}, {"annotate", 8}};
  int set = 0;
  for (std::size_t start = 0;;) {
    const std::size_t comma = Value.find(',', start);
    const auto at =
        flags.find(trim(Value.substr(start, comma == std::string_view::npos ? comma : comma - start)));
    if (at == flags.end()) return std::nullopt;
    set |= at->second;
    if (comma == std::string_view::npos) return std::to_string(set);
    start = comma + 1;
  }
}

// What Value should store for an option of Kind, or nothing when it is to be refused.
std::optional<std::string> Expected(TKind Kind, std::string_view Value) {
  switch (Kind) {
    case TKind::Text:
      return std::string(Value);
    case TKind::Day:
      if (Value.empty() || IsDay(Value)) return std::string(Value);
      return std::nullopt;
    case TKind::YesNo:
      return Named(Value, {{"true", "1"},
                           {"yes", "1"},
                           {"on", "1"},
                           {"1", "1"},
                           {"false", "0"},
                           {"no", "0"},
                           {"off", "0"},
                           {"0", "0"}});
    case TKind::PixelFormat:  // the bit counts, device and custom, in the order of TPixelFormat
      return Named(Value, {{"device", "0"},
                           {"1", "1"},
                           {"4", "2"},
                           {"8", "3"},
                           {"15", "4"},
                           {"16", "5"},
                           {"24", "6"},
                           {"32", "7"},
                           {"custom", "8"}});
    case TKind::Numbers:  // none, point (also yes), comma, in the order of TNumberStyle
      return Named(Value, {{"no", "0"}, {"yes", "1"}, {"point", "1"}, {"comma", "2"}});
    case TKind::Columns:
      return Named(Value, {{"order", "0"}, {"position", "1"}});
    case TKind::Outline:  // in the order of TPDFOutlineMode
      return Named(Value, {{"marks", "0"}, {"pages", "1"}, {"none", "2"}});
    case TKind::Password:  // as it is (the file and variable forms are not fed: see below)
      if (Value.size() <= 127 && IsUtf8(Value)) return std::string(Value);
      return std::nullopt;
    case TKind::Flags:
      return Permissions(Value);
  }
  return std::nullopt;
}

std::vector<std::string> ReadAll() {
  std::vector<std::string> values;
  for (const TOption& o : Options()) values.push_back(o.Read());
  return values;
}

[[noreturn]] void Finding(std::string_view Key, std::string_view Value, const std::string& What) {
  std::fprintf(stderr, "option \"%.*s\" = \"%.*s\": %s\n", static_cast<int>(Key.size()), Key.data(),
               static_cast<int>(Value.size()), Value.data(), What.c_str());
  std::abort();
}

// Every stored value against the model, naming the first that differs.
void Compare(std::string_view Key, std::string_view Value, const std::vector<std::string>& Model) {
  const std::vector<std::string> now = ReadAll();
  for (std::size_t i = 0; i < now.size(); ++i)
    if (now[i] != Model[i])
      Finding(Key, Value,
              Options()[i].Key + " reads back \"" + now[i] + "\" where \"" + Model[i] + "\" was due");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // The table above names every option there is: a new option is checked here too, or this stops.
  static const bool complete = [] {
    std::set<std::string> keys, ours;
    for (const std::string& k : velto::OptionKeys()) keys.insert(Lower(k));
    for (const TOption& o : Options()) ours.insert(o.Key);
    if (keys != ours) {
      std::fprintf(stderr, "the options fuzz target does not know every option of OptionKeys()\n");
      std::abort();
    }
    return true;
  }();
  (void)complete;

  velto::DestroyVeltoFilters();  // every input starts from the defaults
  std::vector<std::string> model = ReadAll();
  std::string_view input(reinterpret_cast<const char*>(Data), Size);
  while (!input.empty()) {
    std::size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    std::size_t eq = line.find('=');
    const std::string_view key = line.substr(0, eq),
                           value = eq == std::string_view::npos ? "" : line.substr(eq + 1);

    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < Options().size(); ++i)
      if (Options()[i].Key == Lower(key)) index = i;
    // A password from a file or a variable would read whatever the input names (a terminal that
    // never ends): those forms are the unit tests' business.
    if (index && Options()[*index].Kind == TKind::Password &&
        (value.starts_with('@') || value.starts_with("env:")))
      continue;
    std::optional<std::string> due = index ? Expected(Options()[*index].Kind, value) : std::nullopt;

    bool checkRefused = false, setRefused = false;
    try {
      velto::CheckOption(key, value);
    } catch (const velto::EOptionError&) {
      checkRefused = true;
    }
    Compare(key, value, model);  // checking changes nothing
    try {
      velto::SetOption(key, value);
    } catch (const velto::EOptionError&) {
      setRefused = true;
    }
    if (checkRefused != setRefused)
      Finding(key, value,
              setRefused ? "SetOption refuses what CheckOption accepts"
                         : "CheckOption refuses what SetOption accepts");
    if (setRefused != !due.has_value())
      Finding(key, value,
              setRefused ? "refused, but the option's rules accept it"
                         : "accepted, but the option's rules refuse it");
    if (due) model[*index] = *due;
    Compare(key, value, model);
  }
  return 0;
}
