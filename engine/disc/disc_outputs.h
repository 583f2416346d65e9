// The checks a disc job makes on every name it will write, before any work.
#pragma once
#include <string>

#include "disc/disc_request.h"

namespace morvane {

// The output as the job writes it: without a final "/", a link followed to
// the file or folder it names.
std::string discOutputPath(const std::string& output);

// False, with a message naming the file, when any name the disc may take
// cannot be written: it exists and replace is false, it is a folder where a
// file goes (or a file where the DVD folder goes), its folder is closed, a
// cue sheet could not name it, or it is one of the inputs (also with
// replace: a DVD folder's own VOB, for one).
bool checkDiscOutputs(const DiscRequest& request, bool replace);

}  // namespace morvane
