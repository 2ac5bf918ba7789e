#include "registry/option_setter.h"

#include <array>

#include "core/text_helpers.h"

namespace velto {

namespace {

enum class TKind { Text, YesNo, PixelFormat };

struct TOptionField {
  std::string_view Key;
  TKind Kind;
  void* (*Field)(TVeltoOptions&);
};

template <auto Member, auto Options>
void* FieldOf(TVeltoOptions& o) {
  return &((o.*Options)->*Member);
}

#define VELTO_OPTION(key, kind, container, cls, field) \
  TOptionField { key, TKind::kind, &FieldOf<&cls::field, &TVeltoOptions::container> }

const std::array Fields = {
    VELTO_OPTION("html.prevlinktext", Text, HTMLOptions, THTMLFilterOptions, PrevLinkText),
    VELTO_OPTION("html.nextlinktext", Text, HTMLOptions, THTMLFilterOptions, NextLinkText),
    VELTO_OPTION("html.usefilename", YesNo, HTMLOptions, THTMLFilterOptions, UseFileName),
    VELTO_OPTION("html.title", Text, HTMLOptions, THTMLFilterOptions, Title),
    VELTO_OPTION("css2.prevlinktext", Text, CSS2Options, TCSS2FilterOptions, PrevLinkText),
    VELTO_OPTION("css2.nextlinktext", Text, CSS2Options, TCSS2FilterOptions, NextLinkText),
    VELTO_OPTION("css2.title", Text, CSS2Options, TCSS2FilterOptions, Title),
    VELTO_OPTION("css2.usefilename", YesNo, CSS2Options, TCSS2FilterOptions, UseFileName),
    VELTO_OPTION("pdf.creator", Text, PDFOptions, TPDFFilterOptions, Creator),
    VELTO_OPTION("pdf.title", Text, PDFOptions, TPDFFilterOptions, Title),
    VELTO_OPTION("pdf.author", Text, PDFOptions, TPDFFilterOptions, Author),
    VELTO_OPTION("pdf.keywords", Text, PDFOptions, TPDFFilterOptions, Keywords),
    VELTO_OPTION("pdf.subject", Text, PDFOptions, TPDFFilterOptions, Subject),
    VELTO_OPTION("pdf.creationdate", Text, PDFOptions, TPDFFilterOptions, CreationDate),
    VELTO_OPTION("bmp.pixelformat", PixelFormat, BMPOptions, TBMPFilterOptions, PixelFormat),
    VELTO_OPTION("bmp.usefilename", YesNo, BMPOptions, TBMPFilterOptions, UseFileName),
    VELTO_OPTION("jpeg.pixelformat", PixelFormat, JPEGOptions, TJPEGFilterOptions, PixelFormat),
    VELTO_OPTION("jpeg.usefilename", YesNo, JPEGOptions, TJPEGFilterOptions, UseFileName),
};
#undef VELTO_OPTION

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

}  // namespace

void SetOption(TVeltoOptions& Options, std::string_view Key, std::string_view Value) {
  for (const TOptionField& f : Fields) {
    if (!SameText(f.Key, Key)) continue;
    void* field = f.Field(Options);
    switch (f.Kind) {
      case TKind::Text:
        *static_cast<std::string*>(field) = std::string(Value);
        return;
      case TKind::YesNo:
        if (!ParseYesNo(Value, *static_cast<bool*>(field)))
          throw EOptionError("bad value \"" + std::string(Value) + "\" for option " + std::string(f.Key) +
                             ": expected true or false");
        return;
      case TKind::PixelFormat:
        if (!ParsePixelFormat(Value, *static_cast<TPixelFormat*>(field)))
          throw EOptionError("bad value \"" + std::string(Value) + "\" for option " + std::string(f.Key) +
                             ": expected 1, 4, 8, 15, 16, 24, 32, device or custom");
        return;
    }
  }
  std::string known;
  for (const TOptionField& f : Fields) known += (known.empty() ? "" : ", ") + std::string(f.Key);
  throw EOptionError("unknown option \"" + std::string(Key) + "\"; the options are " + known);
}

std::vector<std::string> OptionKeys() {
  std::vector<std::string> keys;
  for (const TOptionField& f : Fields) keys.emplace_back(f.Key);
  return keys;
}

TOptionRules RecordingOptionRules() {
  TOptionRules rules;
  rules.Keys = OptionKeys();
  rules.FormatsWithoutOptions = {"rtf", "xls", "wk1", "wq1"};
  rules.CheckValue = [](std::string_view Key, std::string_view Value) {
    static thread_local TVeltoOptions scratch;  // where values are tried before they are kept
    SetOption(scratch, Key, Value);
  };
  return rules;
}

}  // namespace velto
