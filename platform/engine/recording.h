// The recording reader's sources include this path; the header itself is public: <velto/recording.h>.
#pragma once

#include <velto/recording.h>
