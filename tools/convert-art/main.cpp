// convert-art OUTDIR: writes the conversion dialog's background, its button
// strips and the program icon into OUTDIR. Runs at build time without a display.
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "art_common.h"
#include "dialog_art.h"
#include "icon_art.h"

namespace kavelo::art {

bool saveBmp(const QImage& image, const QString& path) {
    return image.convertToFormat(QImage::Format_RGB888).save(path, "BMP");
}

QImage glyphOver(const QImage& glyph, const QImage& background) {
    QImage out = background.convertToFormat(QImage::Format_ARGB32);
    QImage g = glyph.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* src = reinterpret_cast<const QRgb*>(g.constScanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            int a = qAlpha(src[x]);
            if (a == 0) {
                dst[x] = kMagenta.rgb();
                continue;
            }
            int r = (qRed(src[x]) * a + qRed(dst[x]) * (255 - a) + 127) / 255;
            int gr = (qGreen(src[x]) * a + qGreen(dst[x]) * (255 - a) + 127) / 255;
            int b = (qBlue(src[x]) * a + qBlue(dst[x]) * (255 - a) + 127) / 255;
            // A blend that lands exactly on magenta would read as a hole.
            if (r == 255 && gr == 0 && b == 255) gr = 1;
            dst[x] = qRgb(r, gr, b);
        }
    }
    return out;
}

}  // namespace kavelo::art

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: convert-art OUTDIR\n");
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(".")) {
        std::fprintf(stderr, "convert-art: cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = kavelo::art::writeDialogArt(out) && kavelo::art::writeIcons(out);
    if (!ok) std::fprintf(stderr, "convert-art: cannot write the pictures into %s\n", argv[1]);
    return ok ? 0 : 1;
}
