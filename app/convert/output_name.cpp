/*
 * Derives the output name from the input name, the mode and the disc image switch.
 * deriveOutputName first settles whether the MOV converter takes the file, then picks the suffix
 * by the title's first three letters.
 */
#include "output_name.h"

#include <QFileInfo>

#include "convert_modes.h"

namespace kavelo::convert {
namespace {

bool isQuickTimeExtension(const QString& input) {
    const QString extension = QFileInfo(input).suffix().toUpper();
    return extension == "MOV" || extension == "MP4";
}

}  // namespace

int discImageKind(int convertMode, bool discImage) {
    // A mode number that modeOf does not know gives -1, just like the switch being off.
    const modes::EngineMode* mode = modes::modeOf(convertMode);
    return discImage && mode ? mode->discKind : -1;
}

bool writesDiscImage(int convertMode, bool discImage) {
    return discImageKind(convertMode, discImage) >= 0;
}

DerivedName deriveOutputName(const QString& input, const NameContext& context) {
    DerivedName result{std::nullopt, context.movMode};
    if (input.isEmpty() || !QFileInfo(input).isFile()) return result;
    if (context.idle && context.convertMode == modes::kAllToAvi) {
        // Set both ways: "clip.mov" turns the MOV converter on, and a following "clip.wmv" turns
        // it off again.
        result.movMode = isQuickTimeExtension(input);
    }
    if (result.movMode) {
        result.output = input + ".avi";
        return result;
    }
    const QString prefix = context.title.left(3);
    if (prefix.compare("AVI", Qt::CaseInsensitive) == 0) {
        // A DVD image is one .iso; a CD image is a .cue with its .bin.
        const int kind = discImageKind(context.convertMode, context.discImage);
        // In a disc mode "a.avi" becomes "a.avi.iso" for kind 0, "a.avi.cue" for kinds 1 and 2,
        // and "a.avi.mpg" without an image.
        result.output = input + (kind < 0 ? ".mpg" : kind == 0 ? ".iso" : ".cue");
    } else if (prefix.compare("ALL", Qt::CaseInsensitive) == 0) {
        result.output = input + ".avi";
    }
    return result;
}

}  // namespace kavelo::convert
