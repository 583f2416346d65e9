// skin-painter: draws the skins SKIN0, SKIN1, ... into a program folder:
// face.bmp, skin.ini, the button strips ctrl1..ctrl10 and ctrl12, and
// welcome.bmp, all 24-bit BMPs with magenta 0xFF00FF outside the picture.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>

#include "skin_art.h"
#include "theme.h"

namespace {

bool Save(const QImage& image, const QString& path) {
    if (image.save(path, "BMP")) return true;
    std::fprintf(stderr, "skin-painter: cannot write %s\n", qPrintable(path));
    return false;
}

bool WriteSkinIni(const std::vector<skinpainter::ButtonSpec>& buttons, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QTextStream out(&file);
    // The file is opened without the Text flag, so the CRLF line ends are spelled out here. Each
    // entry is number=x,y; the first mode button sits at x 15, so its line is 1=15, followed by
    // the theme's modeTop.
    out << "[Controls]\r\n";
    for (const auto& b : buttons)
        out << b.number << "=" << b.place.x() << "," << b.place.y() << "\r\n";
    return out.status() == QTextStream::Ok;
}

// The face is painted first because each strip blends its soft edges into the part of the face
// under the button. The && chains stop at the first failure, and files written before it stay in
// the folder.
bool PaintSkin(const skinpainter::Theme& theme, const QString& folder) {
    if (!QDir().mkpath(folder)) return false;
    const QImage face = skinpainter::PaintFace(theme);
    const auto buttons = skinpainter::Buttons(theme);
    bool ok = Save(face, folder + "/face.bmp") && WriteSkinIni(buttons, folder + "/skin.ini") &&
              Save(skinpainter::PaintWelcome(theme), folder + "/welcome.bmp");
    for (const auto& b : buttons) {
        ok = ok && Save(skinpainter::PaintStrip(theme, b, face), folder + "/" + b.file);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: skin-painter PROGRAM_FOLDER\n");
        return 2;
    }
    // Qt picks its platform plugin while QGuiApplication is constructed, so this must stay ahead
    // of it; offscreen lets fonts and painting work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const auto themes = skinpainter::Themes();
    // A theme's position in the list becomes its folder number, so reordering Themes() renumbers
    // the skins.
    for (size_t i = 0; i < themes.size(); ++i) {
        const QString folder = QString("%1/SKIN%2").arg(QString::fromLocal8Bit(argv[1])).arg(i);
        if (!PaintSkin(themes[i], folder)) return 1;
    }
    return 0;
}
