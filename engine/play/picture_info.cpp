/*
 * Adds a report line for each display property that a file states and that differs from the plain
 * case. An upright, unmirrored, progressive picture with no known matrix adds nothing.
 */
#include "play/picture_info.h"

namespace morvane {
namespace {

// Both BT.601 variants share one name, as do the two BT.2020 ones. Null, for unspecified or
// unlisted values, leaves the line out.
const char* matrixName(AVColorSpace space) {
    switch (space) {
        case AVCOL_SPC_BT709:
            return "BT.709";
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
            return "BT.601";
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return "BT.2020";
        case AVCOL_SPC_SMPTE240M:
            return "SMPTE 240M";
        case AVCOL_SPC_FCC:
            return "FCC";
        default:
            return nullptr;
    }
}

}  // namespace

void describePictureFacts(InfoText& text, const PictureFacts& facts) {
    // Counter-clockwise degrees, as the display matrix and ffprobe give them.
    if (facts.turn.rotation) text.append("\tRotation:%d\r\n", 360 - facts.turn.rotation);
    // Printed apart from the rotation, since a picture can be mirrored, turned or both.
    if (facts.turn.mirror) text.append("\tMirrored:Yes\r\n");
    if (facts.interlaced)
        text.append("\tField Order:%s\r\n",
                    facts.topFieldFirst ? "Top field first" : "Bottom field first");
    if (const char* name = matrixName(facts.matrix)) text.append("\tColor Matrix:%s\r\n", name);
}

}  // namespace morvane
