// Everything a program that exports reports needs: the export formats as the engine's filter classes
// (ExportFilterLibrary, FindModuleFormat), the filter calls, fonts, colours and alignments, the
// options objects (VeltoFilters()) and options set by name, reading and playing a recording, the
// encoding of the texts, and the errors.
//
//   #include <velto/velto.h>
//
//   auto pdf = velto::FindModuleFormat("pdf")->Class.Create("report.pdf");
//   pdf->Start(2100, 2970, velto::TFont{});
//   ...
//   for (const std::string& file : pdf->WrittenFiles()) ...
#pragma once

#include <velto/driver.h>
#include <velto/exceptions.h>
#include <velto/export_filter.h>
#include <velto/filter_library.h>
#include <velto/graphics.h>
#include <velto/module.h>
#include <velto/option_setter.h>
#include <velto/picture.h>
#include <velto/recording.h>
#include <velto/recording_reader.h>
#include <velto/text_encoding.h>
#include <velto/velto_options.h>
#include <velto/version.h>
