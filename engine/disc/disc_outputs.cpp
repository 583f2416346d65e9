/*
 * Checks, before any title is coded, that a disc's output names can be taken and that no input
 * would be lost to them. checkDiscOutputs turns the request into either a list of file names (CD
 * images or one DVD image) or a DVD folder, checks those, then compares every input with them. It
 * expects request.output to have gone through discOutputPath already. The first problem found is
 * posted and ends the check.
 */
#include "disc/disc_outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/progress.h"
#include "disc/cd_authoring.h"
#include "disc/dvd_authoring.h"
#include "pipeline/file_checks.h"

namespace morvane {
namespace {

using kavelo::pipeline::folderOf;
using kavelo::pipeline::sameFile;

// Returns false so that a check can post its reason and fail in one statement.
bool refuse(const std::string& name, const char* reason) {
    postMessage("Cannot write %s: %s.", name.c_str(), reason);
    return false;
}

// A name the job writes: free, or replaceable when replace allows.
bool mayTake(const std::string& name, bool replace, bool folder) {
    struct stat info {};
    // lstat, so a link that leads nowhere still counts as an existing name.
    if (::lstat(name.c_str(), &info) != 0) return true;
    if (!replace) return refuse(name, "it exists");
    if (folder && !S_ISDIR(info.st_mode)) return refuse(name, "it is not a folder");
    return true;
}

bool checkFileNames(const std::vector<std::string>& names, bool replace) {
    for (const std::string& name : names) {
        const std::string problem = kavelo::pipeline::outputProblem(name);
        if (!problem.empty()) return refuse(name, problem.c_str());
        if (!mayTake(name, replace, false)) return false;
    }
    return true;
}

// A DVD folder: the folder itself, its VIDEO_TS (replaced whole) and the
// folder it goes into.
bool checkDvdFolder(const std::string& output, bool replace) {
    struct stat info {};
    if (::stat(output.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
        return refuse(output, "it is not a folder");
    const std::string parent = folderOf(output);
    // An output folder that does not exist yet has to be made in its parent, so the parent's
    // permissions count then. Creating an entry takes both write and search permission.
    const std::string writable = ::stat(output.c_str(), &info) == 0 ? output
                                 : parent.empty()                   ? "."
                                                                    : parent;
    if (::access(writable.c_str(), W_OK | X_OK) != 0)
        return refuse(output, systemReason(errno).c_str());
    // Only VIDEO_TS has to be free or replaceable; other contents of the output folder do not
    // matter.
    return mayTake(output + "/VIDEO_TS", replace, true);
}

bool inputIsOutput(const std::string& input, const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (sameFile(input, name)) {
            postMessage("%s is both an input and an output of the disc.", input.c_str());
            return true;
        }
    return false;
}

}  // namespace

std::string discOutputPath(const std::string& output) {
    // Closing slashes would leave no name after the last one, so "/out/film//" becomes
    // "/out/film". A lone "/" is kept.
    std::string path = output;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return kavelo::pipeline::followLinks(path);
}

bool checkDiscOutputs(const DiscRequest& request, bool replace) {
    const std::string& output = request.output;
    const bool folder = request.kind == DiscKind::Dvd && !dvdImageWanted(output);
    // Stays empty for a DVD folder, so inputIsOutput finds nothing there and the VIDEO_TS test
    // below does that work.
    std::vector<std::string> names;
    if (request.kind != DiscKind::Dvd) {
        names = cdImageNames(output);
        if (const std::string problem = cueNameProblem(output); !problem.empty())
            return refuse(output, problem.c_str());
    } else if (!folder) {
        names = {output};
    }
    if (folder ? !checkDvdFolder(output, replace) : !checkFileNames(names, replace)) return false;
    for (const std::string& input : request.inputs) {
        // Every file in a DVD folder's VIDEO_TS goes with it.
        const std::string inputFolder = folderOf(input).empty() ? "." : folderOf(input);
        // Replacing VIDEO_TS removes the old folder whole, so an input lying in it is refused even
        // if no output shares its name.
        if (folder && sameFile(inputFolder, output + "/VIDEO_TS")) {
            postMessage("%s is in the VIDEO_TS folder the disc replaces.", input.c_str());
            return false;
        }
        if (inputIsOutput(input, names)) return false;
    }
    return true;
}

}  // namespace morvane
