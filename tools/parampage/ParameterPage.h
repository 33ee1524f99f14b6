#pragma once
// The manual page of the parameter file, orbivex-parameters(5), made at build
// time from the key table (settings/ParameterKeys.h) so that the keys, their
// types, defaults and ranges cannot drift from what the reader does: each
// key's row gives those, the text here says what the key is for. A key the
// table holds and this file does not describe stops the build.
//
//   .TP
//   .B window_height \fR(integer, default 20, 2 to 510)
//   Height of the tracking window in pixels ...

#include <ostream>
#include <span>
#include <string>

#include "settings/ParameterKeys.h"

// 0 with the page written, -1 when a key has no description (`missing` names
// the first such key; nothing is written).
int WriteParameterPage(std::ostream& out, std::span<const ParameterKey> keys, const std::string& version,
                       std::string& missing);
