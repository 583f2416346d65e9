// The time a disc's file systems record (volume and file times, the UDF
// volume set identifier): SOURCE_DATE_EPOCH when it is set to a count of
// seconds since 1970, else the newest input's modification time, so that
// one set of inputs always gives the same image.
#pragma once
#include <ctime>
#include <string>
#include <vector>

namespace morvane {

std::time_t discCreationTime(const std::vector<std::string>& inputs);

}  // namespace morvane
