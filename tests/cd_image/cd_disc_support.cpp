/*
 * Makes disc images with the real converter and takes them apart again for the tests. An image
 * goes from makeDisc to checkAllSectors, which reads the raw .bin, and to extractTracks, whose
 * files can then go to pictureSums. Problems are recorded as test failures in the calling test,
 * but the helpers still return, so callers check the results they depend on.
 */
#include "cd_disc_support.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cd_sector_check.h"
#include "disc_support.h"

namespace kavelo::test {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

CommandResult makeDisc(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {binDir() + "/kavelo-convert", "--quiet", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv);
}

size_t checkAllSectors(const std::string& bin) {
    const std::string bytes = readFile(bin);
    EXPECT_EQ(bytes.size() % 2352, 0u);
    size_t bad = 0;
    for (size_t lba = 0; lba < bytes.size() / 2352; ++lba) {
        const std::string why = cdcheck::checkSector(
            reinterpret_cast<const uint8_t*>(bytes.data()) + lba * 2352, uint32_t(lba));
        // Only the first three unsound sectors are described, so a broken image does not flood the
        // log. The rest are still counted.
        if (!why.empty() && bad++ < 3) ADD_FAILURE() << "sector " << lba << ": " << why;
    }
    EXPECT_EQ(bad, 0u);
    return bytes.size() / 2352;
}

std::vector<std::string> extractTracks(const TempDir& dir, const std::string& name) {
    const CommandResult r = runCommand(
        {"bchunk", "-r", dir.file(name + ".bin"), dir.file(name + ".cue"), dir.file(name + "-t")});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> tracks;
    // Track 1 is not an MPEG track, so counting starts at 2. Numbers have two digits, as in
    // -t02.iso, and the first missing file ends the list.
    for (int t = 2;; ++t) {
        const std::string file =
            dir.file(name + "-t" + (t < 10 ? "0" : "") + std::to_string(t) + ".iso");
        if (!fileExists(file)) return tracks;
        tracks.push_back(file);
    }
}

// Each framemd5 line ends with the picture's hash after the last comma. Lines starting with # are
// headers and are skipped.
std::vector<std::string> pictureSums(const std::string& file) {
    const std::string sums = file + ".md5";
    EXPECT_TRUE(makeWithFfmpeg({"-i", file, "-map", "0:v", "-f", "framemd5", sums}));
    std::vector<std::string> out;
    std::istringstream in(readFile(sums));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') out.push_back(line.substr(line.rfind(',') + 1));
    return out;
}

}  // namespace kavelo::test
