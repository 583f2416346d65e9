/*
 * Builds a fixed-size about dialog from absolute coordinates: the constructor makes a raised
 * panel, puts the icon, title and text rows inside it and sets an OK button below. The plain text
 * rows come from one helper that parents them to the panel, so the panel has to exist before the
 * first row is made. Showing the dialog centres it on the primary screen again.
 */
#include "about_box.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "app_config.h"
#include "controls/my_label.h"
#include "program_icon.h"

namespace plovex {
namespace {

// A pixel size, unlike a point size, does not grow with the screen's DPI setting, so the text
// keeps fitting the fixed rectangles.
QFont PixelFont(const QFont& base, int pixels) {
    QFont font = base;
    font.setPixelSize(pixels);
    return font;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutBox");
    setWindowTitle("About");
    setFixedSize(293, 214);
    Panel1 = new QFrame(this);
    Panel1->setGeometry(8, 8, 281, 177);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setGeometry(8, 8, 48, 48);
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(plovex::ProgramIcon(48));
    MyLabel1 = new TMyLabel(Panel1);
    MyLabel1->setGeometry(85, 17, 162, 16);
    MyLabel1->setFont(PixelFont(font(), 13));
    MyLabel1->setText(config::kProductName);
    MyLabel1->SetBkColor(QColor(128, 128, 128));
    MyLabel1->SetPreColor(QColor(0, 0, 128));
    Version = Label("Version  " KAVELO_VERSION, QRect(86, 41, 75, 16));
    Notice = Label(config::kNotice, QRect(7, 92, 270, 16));
    HomePage = Label(QString("HomePage  ") + config::kHomePage, QRect(7, 118, 270, 16));
    Support = Label(QString("Email  ") + config::kSupportEmail, QRect(7, 144, 270, 16));
    OKButton = new QPushButton("OK", this);
    OKButton->setGeometry(111, 188, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

QLabel* TAboutBox::Label(const QString& text, const QRect& place) {
    auto* label = new QLabel(text, Panel1);
    label->setFont(PixelFont(font(), 13));
    label->setGeometry(place);
    return label;
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Subtracting the dialog's own centre turns the target centre into a top-left corner; for 293
    // by 214 that centre is (146, 106). Without a primary screen the position is left alone.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

}  // namespace plovex
