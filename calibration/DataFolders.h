#pragma once
// The two output folders of the calibration, relative to the working
// directory: "measured_data" (measurement and point files) and
// "calculated_data" (results of the fit). File names carry the local date and
// time as month-day-year_hours-minutes-seconds, e.g.
//   ./measured_data/measured_07-31-15_14-05-09.txt
// so two files started within one second share a name.

#include <string>

inline constexpr const char* kMeasuredFolder = "measured_data";
inline constexpr const char* kCalculatedFolder = "calculated_data";

// Creates the folder when no directory of that name exists; on failure shows
// "Can't create folder.\nPlease control your rights for this." and returns false.
bool EnsureFolder(const std::string& folder);

// "./" + folder + "/" + prefix + date + "_" + time + ".txt" for the current local time.
std::string TimeStampedPath(const std::string& folder, const std::string& prefix);
