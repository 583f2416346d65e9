// The files of one MPEG run. The program file and the elementary streams are
// written under unique temporary names beside the output; at the end of a
// successful run the program is moved onto the output and kept streams onto
// their usual names where those are free. A stopped or failed run removes all
// of them, so a run never touches a file it did not create.
#pragma once
#include "job/encoding_run.h"

namespace morvane {

// Creates the run's files and puts their names into the run; false, with a
// message naming the output and the reason, when they cannot be made.
bool beginJobFiles(EncodingRun& run);

// Moves the files of a successful run into place, or removes every file of a
// run that did not succeed. False when the output could not take its name.
bool finishJobFiles(EncodingRun& run, bool success);

}  // namespace morvane
