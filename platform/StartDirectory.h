#pragma once
// The working directory as it was when the process started, captured once
// before main runs so later directory changes (file dialogs) do not move it.

#include <string>

const std::string& StartDirectory();
