/*
 * Binds the table writer's options to THTMLFilter, with link texts preset as HTML because PageEnd
 * does not escape them.
 */
#include <velto/html_options.h>

#include "formats/web/html_filter.h"

namespace velto {

THTMLFilterOptions::THTMLFilterOptions()
    : TVeltoFilterOptions(FilterClassOf<THTMLFilter>()), PrevLinkText("&lt&lt"), NextLinkText("&gt&gt") {}

THTMLFilterOptions& HTMLFilterOptions() { return ModuleOptions<THTMLFilterOptions>(); }

}  // namespace velto
