#pragma once
// Keeps a run from writing over what it reads: an output that is an input
// (the same file by device and inode, whatever the name: "--out same.csv
// same.csv", a hard or symbolic link), or an annotation pattern that names a
// frame of the source ("--annotate img/%04d.png img/%04d.png", a pattern into
// the folder whose frames.txt lists img/0001.png) is refused before anything
// is opened for writing.

#include <string>
#include <vector>

// Empty when neither the CSV (empty: standard output) nor the annotated video
// or pattern (empty: none) overwrites one of inputs, else which would and what.
std::string OverwrittenInput(const std::vector<std::string>& inputs, const std::string& csv,
                             const std::string& annotate);
