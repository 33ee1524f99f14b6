#pragma once
// The two output folders of the calibration, relative to the working
// directory: "measured_data" (measurement and point files) and
// "calculated_data" (results of the fit). File names carry the local date and
// time as month-day-year_hours-minutes-seconds, e.g.
//   ./measured_data/measured_07-31-15_14-05-09.txt
// so two point files written within one second share a name (the later one
// stays). A result is never replaced: a second result within the same second
// takes the next free suffix,
//   ./calculated_data/calculated_07-31-15_14-05-09_2.txt

#include <string>

#include "platform/UniqueFd.h"

inline constexpr const char* kMeasuredFolder = "measured_data";
inline constexpr const char* kCalculatedFolder = "calculated_data";

// Creates the folder when no directory of that name exists; on failure shows
// "Can't create folder <folder>: <reason>.\nPlease control your rights for
// this." and returns false.
bool EnsureFolder(const std::string& folder);

// "./" + folder + "/" + prefix + date + "_" + time + ".txt" for the current local time.
std::string TimeStampedPath(const std::string& folder, const std::string& prefix);

// Writes text as a new file named like TimeStampedPath (with "_2", "_3", ...
// before ".txt" when that name is taken) and returns its path. The text goes
// to a hidden file first and takes its name only once written, flushed and
// synced, so a failure (a full disk) leaves nothing under the final name.
// On failure: an empty path and, in error, the file and the system's reason.
std::string WriteNewTimeStampedFile(const std::string& folder, const std::string& prefix, const std::string& text,
                                    std::string& error);

// The folder (created when missing) held for this process alone, as the CAN
// link is: the descriptor that holds it until it closes, or an invalid one
// with why not in why ("another process holds it ...").
UniqueFd HoldFolder(const std::string& folder, std::string& why);

// All of text to fd, retrying short writes; false with errno set on failure.
bool WriteAll(int fd, const std::string& text);
