/*
 * Codes a DVD's titles until the disc they make fits, and checks free space before a job starts.
 * codeDvdToFit has the caller's function code each title once, then measures the image, lets
 * correctFit judge it and codes the marked titles again. The fits list runs parallel to titles by
 * index and carries each title's rate, matrix scale and measured bytes from pass to pass.
 */
#include "disc/disc_fit.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <filesystem>

#include "base/progress.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// Measurements and corrections after the first coding of every title.
constexpr int kFitPasses = 6;

// A program file whose size cannot be read counts as 0 bytes.
int64_t programBytes(const DiscTitle& title) {
    std::error_code error;
    const auto bytes = fs::file_size(title.program, error);
    return error ? 0 : int64_t(bytes);
}

bool codeAndMeasure(const CodeTitle& code, size_t index, std::vector<FitTitle>& fits,
                    std::vector<DiscTitle>& titles) {
    if (!titles[index].program.empty()) {
        std::error_code ignored;
        fs::remove(titles[index].program, ignored);  // its space goes to the new coding
    }
    if (!code(index, fits[index])) return false;
    // Read only after code has returned, since that call fills in the program's path and writes
    // the file.
    fits[index].bytes = programBytes(titles[index]);
    return true;
}

bool codeEveryTitle(const DiscRequest& request, const DvdPlan& plan, std::vector<FitTitle>& fits,
                    std::vector<DiscTitle>& titles, const CodeTitle& code) {
    std::vector<double> seconds;
    for (const DiscTitle& t : titles) seconds.push_back(t.seconds);
    double used = 0;
    for (size_t i = 0; i < titles.size(); ++i) {
        fits[i].seconds = seconds[i];
        // The rate rests on the bytes the earlier titles really took, so the titles must be coded
        // in order. It is 0 when the plan sets no video rate.
        fits[i].rate = plan.videoBitRate > 0 ? planRemainingRate(request, seconds, i, used) : 0;
        if (!codeAndMeasure(code, i, fits, titles)) return false;
        used += double(fits[i].bytes);
    }
    return true;
}

}  // namespace

bool codeDvdToFit(const DiscRequest& request, const DvdPlan& plan, std::vector<DiscTitle>& titles,
                  const CodeTitle& code) {
    std::vector<FitTitle> fits(titles.size());
    if (!codeEveryTitle(request, plan, fits, titles, code)) return false;
    // Passes 0 to 5 may each end in another coding; pass 6 only measures and decides, which makes
    // at most seven measurements.
    for (int pass = 0;; ++pass) {
        const int64_t image = dvdImageBytes(request, titles);
        if (image < 0) return false;
        const FitVerdict verdict = correctFit(request, fits, image);
        postDiagnostic("The titles make a disc of %lld bytes, %.1f %% of its size.",
                       static_cast<long long>(image),
                       100.0 * double(image) / double(dvdDiscBytes(request)));
        if (verdict == FitVerdict::Fits) return true;
        if (verdict == FitVerdict::Overflows || pass == kFitPasses) {
            // Out of passes with some title still off its share: the disc is accepted all the same
            // if its bytes do not exceed the disc's size.
            if (verdict == FitVerdict::CodeAgain && image <= dvdDiscBytes(request)) return true;
            postLongestThatFits(secondsThatFit(request, fits, image));
            return false;
        }
        for (size_t i = 0; i < titles.size(); ++i) {
            if (!fits[i].again) continue;
            postDiagnostic("Title %zu coded again at %.0f bit/s, matrices scaled by %.2f.", i + 1,
                           fits[i].rate, fits[i].matrixScale);
            if (!codeAndMeasure(code, i, fits, titles)) return false;
        }
    }
}

void postLongestThatFits(double seconds) {
    // Fractions are cut off, so the time is not overstated: 5025.9 seconds reads 1:23:45. A
    // negative length becomes 0:00:00.
    const int64_t total = seconds > 0 ? int64_t(seconds) : 0;
    postMessage("The titles do not fit the disc: at most %d:%02d:%02d of video fits on it.",
                int(total / 3600), int(total / 60 % 60), int(total % 60));
}

namespace {

struct FreeSpace {
    fs::path where;
    unsigned long fileSystem = 0;
    double bytes = 0;
};

bool freeSpace(const fs::path& where, FreeSpace& space) {
    struct statvfs s {};
    if (::statvfs(where.c_str(), &s) != 0) return false;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. Multiplying as
    // doubles avoids integer overflow.
    space = {where, s.f_fsid, double(s.f_bavail) * double(s.f_frsize)};
    return true;
}

bool roomFor(const FreeSpace& space, double bytes) {
    if (space.bytes >= bytes) return true;
    constexpr double kMb = 1024 * 1024;
    postMessage(
        "Not enough free space in %s for the disc: it needs about %.0f MB there, %.0f MB are free.",
        space.where.c_str(), bytes / kMb, space.bytes / kMb);
    return false;
}

}  // namespace

bool enoughFreeSpace(const DiscRequest& request, const std::string& workFolder,
                     const DiscBytes& bytes) {
    const fs::path output(request.output);
    FreeSpace work, beside;
    if (!freeSpace(workFolder, work) ||
        !freeSpace(output.parent_path().empty() ? fs::path(".") : output.parent_path(), beside))
        return true;  // nothing to tell: the writing will say what goes wrong
    // On separate file systems each side has to hold about one whole disc: the program files on
    // one, the finished disc on the other.
    if (work.fileSystem != beside.fileSystem)
        return roomFor(work, bytes.disc) && roomFor(beside, bytes.disc);
    const bool givesBack = request.kind == DiscKind::Dvd;
    // With a disc of 4 GB and a longest title of 1.5 GB, a DVD needs 5.5 GB here. A CD of 0.7 GB
    // needs 1.4 GB, as its program files stay until the image is written.
    return roomFor(beside, bytes.disc + (givesBack ? bytes.longestTitle : bytes.disc));
}

}  // namespace morvane
