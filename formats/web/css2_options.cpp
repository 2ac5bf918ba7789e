#include "formats/web/css2_options.h"

namespace velto {

TCSS2FilterOptions::TCSS2FilterOptions() : PrevLinkText("&lt&lt"), NextLinkText("&gt&gt") {}

}  // namespace velto
