// Recognises ISO base media / QuickTime files by their contents: the ftyp
// brands, or the top-level atoms of files written before ftyp existed.
#pragma once
#include <string>

namespace tessaly {

bool isQuickTimeFile(const std::string& path);

}  // namespace tessaly
