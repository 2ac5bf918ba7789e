// The module's formats, and loading and unloading the module: registration of the writer classes
// with the engine.
//
// The shared library loads the module when it is loaded into a process and unloads it when it is
// unloaded, so a program that links it finds the formats in ExportFilterLibrary at once. The two
// calls are also public, for hosts that manage the registration themselves.
#pragma once

#include <span>
#include <string_view>

#include <velto/filter_library.h>
#include <velto/format_descriptor.h>

namespace velto {

// A format of the module: its descriptor, the engine's class of its writer, and its place in the
// order in which the module registers the writers.
struct TModuleFormat {
  const TFormatDescriptor& Format;
  const TExportFilterClass& Class;
  int LoadOrder;
};

// Every format of the module, in the order programs list them: html, css2, rtf, pdf, xls, xlsx,
// wk1, wq1, bmp, jpeg, png. This is the one list of formats; a new format adds its writer here.
std::span<const TModuleFormat> ModuleFormats();
// The format named Name, the one way a program finds a format: its token, the command's name for
// it (html, pdf, ...), or its filter name (HTML File, Adobe PDF File, ...), letter case ignored;
// null for none. The engine's registry (ExportFilterLibrary) has lookups of its own for the
// engine's hosts.
const TModuleFormat* FindModuleFormat(std::string_view Name);
// The format whose writer class is Class, or null.
const TModuleFormat* FindModuleFormat(const TExportFilterClass& Class);

// Registers the writers in the fixed order: WK1, WQ1, XLS, BMP, JPEG, RTF, HTML, CSS2, PDF, XLSX, PNG.
void ModuleLoad();
// Removes them in the same order, then destroys the options container and releases the formats'
// options objects, so that a later load starts from the defaults.
void ModuleUnload();

}  // namespace velto
