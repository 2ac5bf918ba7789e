#include <velto/option_setter.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <span>

#include "core/text_helpers.h"
#include "core/velto_filter.h"
#include "platform/classlib/codepage.h"
#include "platform/classlib/number_format.h"
#include <velto/module.h>
#include <velto/pixel_format.h>

namespace velto {

namespace {

// Returns false and leaves out as it was when v is none of these words, an empty v included.
bool ParseYesNo(std::string_view v, bool& out) {
  for (std::string_view t : {"true", "yes", "on", "1"})
    if (SameText(v, t)) return out = true, true;
  for (std::string_view f : {"false", "no", "off", "0"})
    if (SameText(v, f)) return out = false, true;
  return false;
}

// Compares the names as text, not as numbers, so "08" is refused although "8" is accepted.
bool ParsePixelFormat(std::string_view v, TPixelFormat& out) {
  struct TName {
    std::string_view Name;
    TPixelFormat Format;
  };
  static constexpr TName names[] = {{"device", pfDevice}, {"1", pf1bit},   {"4", pf4bit},
                                    {"8", pf8bit},        {"15", pf15bit}, {"16", pf16bit},
                                    {"24", pf24bit},      {"32", pf32bit}, {"custom", pfCustom}};
  for (const TName& n : names)
    if (SameText(v, n.Name)) return out = n.Format, true;
  return false;
}

// Whether V is a day of the calendar as yyyymmdd, from 1900 on.
bool ParseDay(std::string_view V) {
  // Eight characters, all digits, is what lets the stoi calls below run without throwing.
  if (V.size() != 8) return false;
  for (char c : V)
    if (c < '0' || c > '9') return false;
  const int year = std::stoi(std::string(V.substr(0, 4)));
  const int month = std::stoi(std::string(V.substr(4, 2)));
  const int day = std::stoi(std::string(V.substr(6, 2)));
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1900 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month was checked above, so the index is in range. 20240229 passes, as 2024 is a leap year
  // and the limit is 28 + 1; 19000229 fails, as 1900 divides by 100 but not by 400.
  return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

// The first line of file Name, without its line end: a password file. Reads little more than a
// password can be, enough to see that it is too long (a file with no line end, /dev/zero, ends).
std::string ReadFirstLine(const std::string& Key, const std::string& Name) {
  auto fail = [&] { throw EOptionError(Key + ": cannot read @" + Name + ": " + std::strerror(errno)); };
  const int fd = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail();
  std::string bytes;
  char buffer[256];
  while (bytes.find('\n') == std::string::npos && bytes.size() <= MaxPasswordBytes + 1) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      fail();
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (const std::size_t end = bytes.find('\n'); end != std::string::npos) bytes.resize(end);
  if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  return bytes;
}

// The password file Name's first line. A pipe or a device (@/dev/stdin, a shell's @<(command))
// gives its line only once, while the options are checked before they are set, and set again for
// every input of a batch, in worker processes forked after the check: its line is read when first
// checked or set and kept for the process and the workers it forks. A regular file is read each
// time.
std::string FirstLineOf(const std::string& Key, const std::string& Name) {
  struct stat st {};
  if (::stat(Name.c_str(), &st) != 0)
    throw EOptionError(Key + ": cannot read @" + Name + ": " + std::strerror(errno));
  if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISSOCK(st.st_mode)) return ReadFirstLine(Key, Name);
  static std::mutex guard;
  static std::map<std::string, std::string> kept;
  const std::lock_guard<std::mutex> lock(guard);
  if (const auto at = kept.find(Name); at != kept.end()) return at->second;
  return kept[Name] = ReadFirstLine(Key, Name);
}

// The password that Value gives: @FILE the first line of FILE, env:NAME the environment variable
// NAME, any other value itself. Raises EOptionError, naming Key, when the file or the variable
// cannot be read, or the password is too long or not UTF-8.
std::string PasswordOf(const std::string& Key, std::string_view Value) {
  std::string password;
  if (Value.starts_with('@')) {
    password = FirstLineOf(Key, std::string(Value.substr(1)));
  } else if (Value.starts_with("env:")) {
    const std::string name(Value.substr(4));
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (!value) throw EOptionError(Key + ": cannot read env:" + name + ": no such environment variable");
    password = value;
  } else {
    password = Value;
  }
  if (password.size() > MaxPasswordBytes)
    throw EOptionError(Key + ": the password is longer than " + IntToStr(MaxPasswordBytes) +
                       " bytes of UTF-8");
  for (std::size_t i = 0; i < password.size();) {
    char32_t cp;
    const std::size_t n = static_cast<unsigned char>(password[i]) < 0x80 ? 1 : DecodeUtf8(password, i, cp);
    if (n == 0) throw EOptionError(Key + ": the password is not UTF-8");
    i += n;
  }
  return password;
}

// The flags that Value names: a comma list of Choices' names (spaces around them ignored), all or
// none; nullopt when a name is unknown or the list is empty.
std::optional<std::uint8_t> FlagsOf(std::string_view Value, std::span<const TOptionChoice> Choices) {
  auto trimmed = [](std::string_view v) {
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return v;
  };
  const std::string_view whole = trimmed(Value);
  if (SameText(whole, "none")) return std::uint8_t{0};
  std::uint8_t all = 0;
  for (const TOptionChoice& c : Choices) all |= c.Value;
  if (SameText(whole, "all")) return all;
  std::uint8_t flags = 0;
  for (std::string_view rest = Value;;) {
    const std::size_t comma = rest.find(',');
    const std::string_view name = trimmed(rest.substr(0, comma));
    const TOptionChoice* found = nullptr;
    for (const TOptionChoice& c : Choices)
      if (SameText(name, c.Name)) found = &c;
    if (!found) return std::nullopt;
    flags |= found->Value;
    if (comma == std::string_view::npos) return flags;
    rest.remove_prefix(comma + 1);
  }
}

std::string KeyOf(const TFormatDescriptor& Format, const TOptionField& Field) {
  return std::string(Format.Token) + "." + std::string(Field.Name);
}

// The option Key names, with its format; raises EOptionError when there is none.
const TOptionField& FieldOf(std::string_view Key, const TFormatDescriptor*& Format) {
  // Format is set only on a match, together with the field returned, so the caller can use both
  // without a test for null.
  for (const TModuleFormat& m : ModuleFormats())
    for (const TOptionField& f : m.Format.Options)
      if (SameText(KeyOf(m.Format, f), Key)) {
        Format = &m.Format;
        return f;
      }
  std::string known;
  for (const std::string& k : OptionKeys()) known += (known.empty() ? "" : ", ") + k;
  throw EOptionError("unknown option \"" + std::string(Key) + "\"; the options are " + known);
}

// Sets option Key to Value in Target, or in the module's options when Target is null, or only
// checks them when Check is set; Target must be of Key's format (TargetFormat). Recorded: the value
// comes from a recording, which may not have a password read from a file or the environment: it
// would choose what the export reads (a file, a variable, a terminal that never ends).
void Apply(std::string_view Key, std::string_view Value, bool Check, bool Recorded,
           TVeltoFilterOptions* Target = nullptr, const TFormatDescriptor* TargetFormat = nullptr) {
  const TFormatDescriptor* format = nullptr;
  const TOptionField& f = FieldOf(Key, format);
  const std::string key = KeyOf(*format, f);
  if (Target && format != TargetFormat)
    throw EOptionError("option " + key + " is not an option of this filter" +
                       (TargetFormat ? std::string(", which writes ") + std::string(TargetFormat->Token) : std::string()));
  TVeltoFilterOptions& options = Target ? *Target : format->ModuleOptions();
  switch (f.Kind) {
    case TOptionKind::okText:
      if (!Check) *static_cast<std::string*>(f.Field(options)) = std::string(Value);
      return;
    case TOptionKind::okYesNo: {
      bool b = false;
      if (!ParseYesNo(Value, b))
        throw EOptionError("bad value \"" + std::string(Value) + "\" for option " + key + ": expected true or false");
      if (!Check) *static_cast<bool*>(f.Field(options)) = b;
      return;
    }
    case TOptionKind::okDay: {
      if (!Value.empty() && !ParseDay(Value))
        throw EOptionError("bad value \"" + std::string(Value) + "\" for option " + key +
                           ": expected a day as yyyymmdd (20261224), or nothing for today");
      if (!Check) *static_cast<std::string*>(f.Field(options)) = std::string(Value);
      return;
    }
    case TOptionKind::okChoice: {
      for (const TOptionChoice& c : f.Choices)
        if (SameText(Value, c.Name)) {
          if (!Check) *static_cast<std::uint8_t*>(f.Field(options)) = c.Value;
          return;
        }
      std::string names;
      for (std::size_t i = 0; i < f.Choices.size(); ++i)
        names += (i == 0 ? "" : i + 1 == f.Choices.size() ? " or " : ", ") + std::string(f.Choices[i].Name);
      throw EOptionError("bad value \"" + std::string(Value) + "\" for option " + key + ": expected " + names);
    }
    case TOptionKind::okPassword: {
      if (Recorded && (Value.starts_with('@') || Value.starts_with("env:")))
        throw EOptionError(key + ": a recording cannot have a password read from a file or the environment (" +
                           std::string(Value) + "); give it with the program's options (--set)");
      std::string password = PasswordOf(key, Value);
      if (!Check) *static_cast<std::string*>(f.Field(options)) = std::move(password);
      return;
    }
    case TOptionKind::okFlags: {
      const std::optional<std::uint8_t> flags = FlagsOf(Value, f.Choices);
      if (!flags) {
        std::string names;
        for (const TOptionChoice& c : f.Choices) names += std::string(c.Name) + ", ";
        throw EOptionError("bad value \"" + std::string(Value) + "\" for option " + key +
                           ": expected a comma list of " + names.substr(0, names.size() - 2) +
                           ", or all or none");
      }
      if (!Check) *static_cast<std::uint8_t*>(f.Field(options)) = *flags;
      return;
    }
    case TOptionKind::okPixelFormat: {
      TPixelFormat p = pf8bit;
      if (!ParsePixelFormat(Value, p))
        throw EOptionError("bad value \"" + std::string(Value) + "\" for option " + key +
                           ": expected 1, 4, 8, 15, 16, 24, 32, device or custom");
      if (!Check) *static_cast<TPixelFormat*>(f.Field(options)) = p;
      return;
    }
  }
}

}  // namespace

void SetOption(std::string_view Key, std::string_view Value) { Apply(Key, Value, false, false); }

void SetOption(TExportFilter& Filter, std::string_view Key, std::string_view Value) {
  TVeltoFilterOptions* options = FilterOptions(Filter);
  const auto* filter = dynamic_cast<const TVeltoFilter*>(&Filter);
  if (!options || !filter)
    throw EOptionError("option " + std::string(Key) + ": the filter has no options to set");
  Apply(Key, Value, false, false, options, filter->WriterFormat());
}

void CheckOption(std::string_view Key, std::string_view Value) { Apply(Key, Value, true, false); }

void SetRecordedOption(std::string_view Key, std::string_view Value) { Apply(Key, Value, false, true); }

void CheckRecordedOption(std::string_view Key, std::string_view Value) { Apply(Key, Value, true, true); }

std::vector<std::string> OptionKeys() {
  std::vector<std::string> keys;
  for (const TModuleFormat& m : ModuleFormats())
    for (const TOptionField& f : m.Format.Options) keys.push_back(KeyOf(m.Format, f));
  return keys;
}

TOptionRules RecordingOptionRules() {
  TOptionRules rules;
  rules.Keys = OptionKeys();
  for (const TModuleFormat& m : ModuleFormats())
    if (m.Format.Options.empty()) rules.FormatsWithoutOptions.emplace_back(m.Format.Token);
  rules.CheckValue = [](std::string_view Key, std::string_view Value) { CheckRecordedOption(Key, Value); };
  return rules;
}

}  // namespace velto
