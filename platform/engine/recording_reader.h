// The recording reader's sources include this path; the header itself is public: <velto/recording_reader.h>.
#pragma once

#include <velto/recording_reader.h>
