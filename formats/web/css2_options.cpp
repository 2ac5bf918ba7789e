/*
 * Binds the CSS2 options to TCSS2Filter; the preset link texts are already HTML, as PageEnd
 * inserts them unescaped.
 */
#include <velto/css2_options.h>

#include "formats/web/css2_filter.h"

namespace velto {

TCSS2FilterOptions::TCSS2FilterOptions()
    : TVeltoFilterOptions(FilterClassOf<TCSS2Filter>()), PrevLinkText("&lt&lt"), NextLinkText("&gt&gt") {}

TCSS2FilterOptions& CSS2FilterOptions() { return ModuleOptions<TCSS2FilterOptions>(); }

}  // namespace velto
