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

bool writesDiscImage(int convertMode, bool discImage) {
    return discImage && convertMode == kModeDvd;
}

DerivedName deriveOutputName(const QString& input, const NameContext& context) {
    DerivedName result{std::nullopt, context.movMode};
    if (input.isEmpty() || !QFileInfo(input).isFile()) return result;
    if (context.idle && context.convertMode == kModeAllToAvi) {
        result.movMode = isQuickTimeExtension(input);
    }
    if (result.movMode) {
        result.output = input + ".avi";
        return result;
    }
    const QString prefix = context.title.left(3);
    if (prefix.compare("AVI", Qt::CaseInsensitive) == 0) {
        result.output =
            input + (writesDiscImage(context.convertMode, context.discImage) ? ".iso" : ".mpg");
    } else if (prefix.compare("ALL", Qt::CaseInsensitive) == 0) {
        result.output = input + ".avi";
    }
    return result;
}

}  // namespace kavelo::convert
