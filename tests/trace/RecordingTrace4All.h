#pragma once
// Records every call the trace client makes into the trace library.
#include <string>
#include <vector>

namespace recording {
extern std::vector<std::string> calls;
extern std::vector<std::string> sent;  // buffer content at each send
extern char buffer[64];
}  // namespace recording
