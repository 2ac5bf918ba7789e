// The recording reader's sources include this path; the header itself is public: <velto/graphics.h>.
#pragma once

#include <velto/graphics.h>
