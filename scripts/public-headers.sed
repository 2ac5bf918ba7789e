# Moves the includes of the public headers to <velto/...>: sed -i -f scripts/public-headers.sed FILE...
# (sources written before the public headers moved to include/velto/). It leaves the order of a
# block of includes as it was: sort the moved lines after the "..." ones of their block.
s|^#include "platform/classlib/graphics.h"|#include <velto/graphics.h>|
s|^#include "platform/classlib/exceptions.h"|#include <velto/exceptions.h>|
s|^#include "platform/classlib/pixel_format.h"|#include <velto/pixel_format.h>|
s|^#include "platform/engine/export_filter.h"|#include <velto/export_filter.h>|
s|^#include "platform/engine/filter_library.h"|#include <velto/filter_library.h>|
s|^#include "platform/engine/recording.h"|#include <velto/recording.h>|
s|^#include "platform/engine/recording_reader.h"|#include <velto/recording_reader.h>|
s|^#include "platform/engine/driver.h"|#include <velto/driver.h>|
s|^#include "core/filter_options.h"|#include <velto/filter_options.h>|
s|^#include "core/format_descriptor.h"|#include <velto/format_descriptor.h>|
s|^#include "formats/image/page_image_options.h"|#include <velto/page_image_options.h>|
s|^#include "formats/image/bmp_options.h"|#include <velto/bmp_options.h>|
s|^#include "formats/image/jpeg_options.h"|#include <velto/jpeg_options.h>|
s|^#include "formats/pdf/pdf_options.h"|#include <velto/pdf_options.h>|
s|^#include "formats/rtf/rtf_options.h"|#include <velto/rtf_options.h>|
s|^#include "formats/sheet/sheet_options.h"|#include <velto/sheet_options.h>|
s|^#include "formats/sheet/wk1_options.h"|#include <velto/wk1_options.h>|
s|^#include "formats/sheet/wq1_options.h"|#include <velto/wq1_options.h>|
s|^#include "formats/sheet/xls_options.h"|#include <velto/xls_options.h>|
s|^#include "formats/sheet/xlsx_options.h"|#include <velto/xlsx_options.h>|
s|^#include "formats/web/html_options.h"|#include <velto/html_options.h>|
s|^#include "formats/web/css2_options.h"|#include <velto/css2_options.h>|
s|^#include "registry/velto_options.h"|#include <velto/velto_options.h>|
s|^#include "registry/option_setter.h"|#include <velto/option_setter.h>|
s|^#include "registry/module.h"|#include <velto/module.h>|
# Headers that other branches add, public from the start: move each file to include/velto/ and
# name it in include/layers.txt as well.
s|^#include "registry/version.h"|#include <velto/version.h>|
s|^#include "formats/image/png_options.h"|#include <velto/png_options.h>|
