#include <velto/option_setter.h>

#include "core/text_helpers.h"
#include "core/velto_filter.h"
#include <velto/module.h>
#include <velto/pixel_format.h>

namespace velto {

namespace {

bool ParseYesNo(std::string_view v, bool& out) {
  for (std::string_view t : {"true", "yes", "on", "1"})
    if (SameText(v, t)) return out = true, true;
  for (std::string_view f : {"false", "no", "off", "0"})
    if (SameText(v, f)) return out = false, true;
  return false;
}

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
  if (V.size() != 8) return false;
  for (char c : V)
    if (c < '0' || c > '9') return false;
  const int year = std::stoi(std::string(V.substr(0, 4)));
  const int month = std::stoi(std::string(V.substr(4, 2)));
  const int day = std::stoi(std::string(V.substr(6, 2)));
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1900 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::string KeyOf(const TFormatDescriptor& Format, const TOptionField& Field) {
  return std::string(Format.Token) + "." + std::string(Field.Name);
}

// The option Key names, with its format; raises EOptionError when there is none.
const TOptionField& FieldOf(std::string_view Key, const TFormatDescriptor*& Format) {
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
// checks them when Check is set. Target must be of Key's format (TargetFormat).
void Apply(std::string_view Key, std::string_view Value, bool Check, TVeltoFilterOptions* Target = nullptr,
           const TFormatDescriptor* TargetFormat = nullptr) {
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

void SetOption(std::string_view Key, std::string_view Value) { Apply(Key, Value, false); }

void SetOption(TExportFilter& Filter, std::string_view Key, std::string_view Value) {
  TVeltoFilterOptions* options = FilterOptions(Filter);
  const auto* filter = dynamic_cast<const TVeltoFilter*>(&Filter);
  if (!options || !filter)
    throw EOptionError("option " + std::string(Key) + ": the filter has no options to set");
  Apply(Key, Value, false, options, filter->WriterFormat());
}

void CheckOption(std::string_view Key, std::string_view Value) { Apply(Key, Value, true); }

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
  rules.CheckValue = [](std::string_view Key, std::string_view Value) { CheckOption(Key, Value); };
  return rules;
}

}  // namespace velto
