// Options of the PDF writer: the document information texts, the outline, the file's compression,
// whether every font is embedded, the passwords and permissions of an encrypted file, and tagging.
#pragma once

#include <cstdint>
#include <string>

#include <velto/filter_options.h>

namespace velto {

// What the user password of an encrypted file lets a reader do, as flags; the owner password
// allows everything.
enum TPDFPermission : std::uint8_t {
  ppPrint = 1,     // print, also at full quality
  ppCopy = 2,      // copy or extract text and pictures
  ppChange = 4,    // change the document; insert, rotate or delete pages
  ppAnnotate = 8,  // add or change annotations, fill in form fields
};
inline constexpr std::uint8_t ppNone = 0;
inline constexpr std::uint8_t ppAll = ppPrint | ppCopy | ppChange | ppAnnotate;

// What the file's outline (its bookmarks) lists.
enum class TPDFOutlineMode : std::uint8_t {
  Marks,  // the report's outline entries; no outline when it gives none
  Pages,  // one entry a page ("Page 1", ...) when the report gives none; else the report's entries
  None,   // no outline
};

inline constexpr TOptionChoice PDFOutlineChoices[] = {
    {"marks", static_cast<std::uint8_t>(TPDFOutlineMode::Marks)},
    {"pages", static_cast<std::uint8_t>(TPDFOutlineMode::Pages)},
    {"none", static_cast<std::uint8_t>(TPDFOutlineMode::None)},
};

class TPDFFilterOptions : public TVeltoFilterOptions {
 public:
  TPDFFilterOptions();

  std::string Creator;  // the program that made the report; by default this library and its version
  std::string Title;
  std::string Author;
  std::string Keywords;
  std::string Subject;
  // The /CreationDate day as yyyymmdd; empty for today's local date. Set it to make whole files
  // reproducible.
  std::string CreationDate;
  // Every run drawn with embedded subsets of the faces it was measured in, none in the standard
  // fonts that each reader stands in for with a face of its own, and the information repeated as
  // XMP metadata: the file looks the same in every reader.
  bool EmbedFonts = false;
  // Streams compressed, objects gathered in object streams, a cross-reference stream: a PDF 1.5
  // file several times smaller. Off, the file is the uncompressed PDF 1.2 one.
  bool Compress = true;
  // The passwords of an encrypted file (UTF-8, at most 127 bytes each). With either set, the file
  // is encrypted with AES-256: the user password opens it with Permissions, the owner password
  // with every right; an empty user password lets anyone open it. With neither, it is not
  // encrypted.
  std::string UserPassword;
  std::string OwnerPassword;
  // What the user password allows: TPDFPermission flags.
  std::uint8_t Permissions = ppAll;
  // Read as each job starts.
  TPDFOutlineMode Outline = TPDFOutlineMode::Marks;
  // Tagged PDF: a structure tree that gives every line, table, picture and link its element in
  // reading order, for screen readers and reflowing viewers, and the document's language.
  bool Tagged = false;
  // The document's language as a BCP 47 tag ("en-GB"); empty for "en". Written in tagged files.
  std::string Language;
};

// The options every PDF job reads.
TPDFFilterOptions& PDFFilterOptions();

// The names of the permissions, for pdf.permissions.
inline constexpr TOptionChoice PDFPermissionNames[] = {
    {"print", ppPrint}, {"copy", ppCopy}, {"change", ppChange}, {"annotate", ppAnnotate}};

// The options programs set by name (pdf.author), in the order they are listed.
inline constexpr TOptionField PDFOptionFields[] = {
    {"creator", TOptionKind::okText, &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::Creator>},
    {"title", TOptionKind::okText, &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::Title>},
    {"author", TOptionKind::okText, &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::Author>},
    {"keywords", TOptionKind::okText, &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::Keywords>},
    {"subject", TOptionKind::okText, &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::Subject>},
    {"creationdate", TOptionKind::okDay, &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::CreationDate>},
    {"embedfonts", TOptionKind::okYesNo, &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::EmbedFonts>},
    {"compress", TOptionKind::okYesNo, &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::Compress>},
    {.Name = "userpassword",
     .Kind = TOptionKind::okPassword,
     .Field = &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::UserPassword>,
     .Description = "the password that opens the file, which it encrypts with AES-256 (at most 127 bytes of "
                    "UTF-8); @FILE reads it from the first line of FILE and env:NAME from the environment "
                    "variable NAME, so that it shows in no process list; empty: anyone opens the file"},
    {.Name = "ownerpassword",
     .Kind = TOptionKind::okPassword,
     .Field = &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::OwnerPassword>,
     .Description = "the password that opens the encrypted file with every right, given as userpassword is; "
                    "alone it encrypts the file, which anyone then opens with pdf.permissions"},
    {.Name = "permissions",
     .Kind = TOptionKind::okFlags,
     .Field = &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::Permissions>,
     .Choices = PDFPermissionNames,
     .Description = "what the user password allows in an encrypted file: a comma list of print, copy, change "
                    "and annotate, or all (the default) or none"},
    {"outline", TOptionKind::okChoice, &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::Outline>,
     PDFOutlineChoices},
    {.Name = "tagged",
     .Kind = TOptionKind::okYesNo,
     .Field = &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::Tagged>,
     .Description =
         "a tagged PDF: a structure tree in reading order (a paragraph per line, tables where lines "
         "stand in columns, figures with the pictures' descriptions, links) for screen readers"},
    {.Name = "language",
     .Kind = TOptionKind::okText,
     .Field = &OptionFieldOf<TPDFFilterOptions, &TPDFFilterOptions::Language>,
     .Description = "the document's language in a tagged PDF, a BCP 47 tag such as en-GB (default en)"},
};

}  // namespace velto
