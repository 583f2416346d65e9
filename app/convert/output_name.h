// Output-name derivation of the conversion dialog: runs on every change of
// the input text.
#pragma once
#include <QString>
#include <optional>

namespace kavelo::convert {

struct NameContext {
    bool idle;        // no conversion running or stopping
    int convertMode;  // engine mode number (100: "ALL to AVI")
    bool movMode;     // the MOV converter handles this input
    QString title;    // the dialog's title caption
    bool discImage = false;  // "Disc Image": DVD mode writes an image
};

struct DerivedName {
    std::optional<QString> output;  // the new output text; empty: keep the old one
    bool movMode;                   // possibly switched for mode 100 while idle
};

// Whether a job of this mode makes a disc image: DVD, VideoCD or SuperVCD
// mode with "Disc Image".
bool writesDiscImage(int convertMode, bool discImage);
// The engine's disc kind of that image (0 DVD, 1 VideoCD, 2 SuperVCD), or -1.
int discImageKind(int convertMode, bool discImage);

// The input must name an existing file; the suffix is appended to the whole
// input name, so "a.avi" becomes "a.avi.mpg" in an MPEG mode.
DerivedName deriveOutputName(const QString& input, const NameContext& context);

}  // namespace kavelo::convert
