// The FILE a command reads, looked at before anything opens it: a path that
// is missing, cannot be read or is a folder is told in the system's words,
// so that a mistyped name is not taken for a damaged file.
#pragma once

#include <string>

namespace cli {

// Empty when path names a regular file (or a device) this process can
// read; otherwise the system's message ("No such file or directory",
// "Permission denied", "Is a directory").
std::string InputFileProblem(const std::string& path);

}  // namespace cli
