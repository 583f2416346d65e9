/*
 * Runs the skinned main window. Construction makes the buttons and the menu once, then FormCreate
 * reads the saved skin index and LoadSkin dresses them. A skin change goes through SelectSkin,
 * which records the choice, and then LoadSkin, which reads pictures and positions from skinFolder_
 * and reshapes the window. Several buttons and menu items share handlers, which pass the work to
 * the functions in links_ or to OpenExternally. The window has no frame, so the mouse handlers
 * move it, and closing it ends the event loop.
 */
#include "main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>

#include "app_config.h"
#include "banner_menu.h"
#include "controls/transparent_button.h"
#include "convert/convert_modes.h"
#include "convert/disc_image.h"
#include "convert/file_info_text.h"
#include "convert/tv_standard.h"
#include "external_open.h"
#include "menu_style.h"
#include "morvane.h"
#include "program_folder.h"
#include "program_icon.h"
#include "shape_region.h"
#include "skin_files.h"

namespace plovex {
namespace {

// The window keeps this size for every skin. LoadSkin resizes only the picture label, so a larger
// face is cut off at the window's edge.
constexpr int kClientWidth = 490;
constexpr int kClientHeight = 239;

// Hints of buttons 7 to 11; the mode buttons have none.
const char* const kToolHints[] = {"Exit", "ViewMenu", "ChangeSkin", "Help", "Homepage"};

// The skin's face for a menu item, stretched, with white (and the outline's
// magenta) left out.
QPixmap SkinThumbnail(int n) {
    QPixmap thumbnail(kSkinItemWidth, kSkinItemHeight);
    thumbnail.fill(Qt::transparent);
    const QImage face(SkinFolderPath(n) + "/face.bmp");
    if (face.isNull()) return thumbnail;
    // Both colours are masked before scaling, because smooth scaling blends neighbouring pixels
    // and the edges would no longer have the exact colour to leave out.
    const QImage masked = MaskedImage(MaskedImage(face, 0xFFFFFF), kTransparentColour);
    return QPixmap::fromImage(masked.scaled(kSkinItemWidth, kSkinItemHeight, Qt::IgnoreAspectRatio,
                                            Qt::SmoothTransformation));
}

}  // namespace

TForm1::TForm1(MainLinks links, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), links_(std::move(links)) {
    setObjectName("Form1");
    setWindowTitle(config::kProductName);
    setWindowIcon(ProgramIcon(48));
    setFixedSize(kClientWidth, kClientHeight);
    image1_ = new QLabel(this);
    image1_->setObjectName("Image1");
    // Mouse presses pass through the picture to the window, whose handlers drag it.
    image1_->setAttribute(Qt::WA_TransparentForMouseEvents);
    image1_->move(0, 0);
    // The order matters: the buttons are made after the label and so lie above it, and FormCreate
    // needs both the buttons and the skin submenu to exist.
    CreateButtons();
    CreatePopupMenu();
    FormCreate();
}

// setStyle does not take ownership of a style, so the window deletes it here. The buttons, menus
// and label are its children and are deleted by Qt.
TForm1::~TForm1() { delete menuStyle_; }

void TForm1::CreateButtons() {
    for (int n = 1; n <= kButtonCount; ++n) {
        auto* button = new TTransparentButton(this);
        button->setObjectName(QString("Button_Ctrl%1").arg(n));
        // The list is still empty here. PlaceButton later fills the same member, so its address
        // does not change with the skin.
        button->SetImageList(&imageLists_[n - 1]);
        button->SetNumGlyphs(3);
        button->Setimageindex(0);
        button->SetThreeState(false);
        button->SetBorderWidth(0);
        // Button 7 takes hint 0, "Exit", and button 11 takes hint 4, "Homepage".
        if (n >= 7) button->setToolTip(kToolHints[n - 7]);
        button->hide();
        buttons_[n - 1] = button;
    }
    // The order here is the button order: button n opens modes[n - 1]. Each handler copies its
    // mode, since this array ends with the method.
    const ConversionMode modes[6] = {ConversionMode::AviToMpg1, ConversionMode::AviToMpg2,
                                     ConversionMode::AviToVcd,  ConversionMode::AviToDvd,
                                     ConversionMode::AllToDivx, ConversionMode::AllToAvi};
    for (int n = 1; n <= 6; ++n) {
        connect(buttons_[n - 1], &TTransparentButton::OnClick, this,
                [this, mode = modes[n - 1]] { openConversionDialog(mode); });
    }
    connect(Button_Ctrl(7), &TTransparentButton::OnClick, this, &QWidget::close);
    connect(Button_Ctrl(8), &TTransparentButton::OnClick, this,
            [this] { popupMenu1_->popup(QCursor::pos()); });
    connect(Button_Ctrl(9), &TTransparentButton::OnClick, this, &TForm1::NextSkin);
    connect(Button_Ctrl(10), &TTransparentButton::OnClick, this, &TForm1::OpenHelp);
    connect(Button_Ctrl(11), &TTransparentButton::OnClick, this, &TForm1::OpenHomePage);
}

void TForm1::CreatePopupMenu() {
    // One style object serves the popup and its submenus. A widget's style does not pass to its
    // children, so each submenu is given it separately.
    menuStyle_ = new TMenuStyle;
    popupMenu1_ = new TBannerMenu(this);
    popupMenu1_->setObjectName("PopupMenu1");
    popupMenu1_->setStyle(menuStyle_);
    QMenu* convert = popupMenu1_->addMenu("Convert");
    convert->setStyle(menuStyle_);
    for (ConversionMode mode : kAllModes) {
        convert->addAction(kavelo::convert::modeSpec(mode).title, this,
                           [this, mode] { openConversionDialog(mode); });
    }
    // The two submenu makers reach the settings only through these functions, and so through
    // links_, like the skin index.
    const auto read = [this](const QString& key, const QString& defaultValue) {
        return ReadSetting(key, defaultValue);
    };
    const auto write = [this](const QString& key, const QString& value) {
        WriteSetting(key, value);
    };
    QMenu* tv = kavelo::convert::makeTvStandardMenu(this, read, write);
    tv->setStyle(menuStyle_);
    popupMenu1_->addMenu(tv);
    popupMenu1_->addAction(kavelo::convert::makeDiscImageItem(this, read, write));
    popupMenu1_->addAction("File Info...", this, &TForm1::FileInfo1Click);
    popupMenu1_->addSeparator();
    popupMenu1_->addAction("HomePage", this, &TForm1::OpenHomePage);
    popupMenu1_->addSeparator();
    pupSelectSkin_ = popupMenu1_->addMenu("SelectSkin   ");
    pupSelectSkin_->setStyle(menuStyle_);
    popupMenu1_->addAction("Help", this, &TForm1::OpenHelp);
    popupMenu1_->addAction("About", this, &TForm1::pupAboutClick);
    popupMenu1_->addSeparator();
    popupMenu1_->addAction("Exit", this, &QWidget::close);
}

void TForm1::FormCreate() {
    skinFolder_ = SkinFolderPath(0);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // On a 1920 by 1080 area starting at 0,0 the window goes to 959 - 244 = 715 and 539 - 119
        // = 420.
        move(screen->availableGeometry().center() - rect().center());
    }
    // Read as into the 9-byte buffer of the skin index: 8 characters at most.
    currentSkin_ = std::atoi(ReadSetting("Index", "0").left(8).toUtf8().constData());
    skinFolder_ = SkinFolderPath(currentSkin_);
    LoadSkin();
    BuildSkinMenu();
}

// Loads one button's strip and shows the button at x, y. The number must be from 1 to
// kButtonCount, which LoadSkin checks. On false LoadSkin stops, so one message appears and not one
// for each button.
bool TForm1::PlaceButton(int number, int x, int y) {
    const QImage strip(StripFile(skinFolder_, number));
    if (strip.isNull()) {
        QMessageBox::critical(
            this, config::kProductName,
            QString("Cannot load the button picture \"%1\".").arg(StripFile(skinFolder_, number)));
        return false;
    }
    TImageList& list = imageLists_[number - 1];
    TTransparentButton* button = buttons_[number - 1];
    list.SetHeight(strip.height());
    // The strip holds four pictures side by side: one of 200 by 40 gives a button of 50 by 40.
    list.SetWidth(strip.width() / 4);
    button->resize(list.Width(), list.Height());
    list.AddMasked(strip, kTransparentColour);
    button->move(x, y);
    button->SetTransparent(true);
    button->show();
    // Each button goes to the top as it is placed, so where two overlap, the later entry of
    // skin.ini covers the earlier one.
    button->raise();
    return true;
}

void TForm1::LoadSkin() {
    const QImage face(skinFolder_ + "/face.bmp");
    // Nothing has been changed yet, so a skin without a readable face leaves the present picture,
    // buttons and outline in place.
    if (face.isNull()) return;
    image1_->setPixmap(QPixmap::fromImage(face));
    image1_->resize(face.size());
    const auto entries = ReadControls(skinFolder_ + "/skin.ini");
    // All buttons are emptied and hidden first, so one that the new skin does not list cannot stay
    // behind with its old picture.
    for (int n = 1; n <= kButtonCount; ++n) {
        imageLists_[n - 1].Clear();
        buttons_[n - 1]->hide();
    }
    for (const ControlEntry& e : entries) {
        // Numbers come from the skin's text file and serve as array indexes, so those out of range
        // are skipped.
        if (e.number < 1 || e.number > kButtonCount) continue;
        if (!PlaceButton(e.number, e.x, e.y)) return;
    }
    // The mask cuts the window to the outline of the new face and has to be rebuilt with each
    // skin.
    setMask(BuildShapeRegion(face));
    update();
}

// Only records the choice, in the members and in the settings; LoadSkin must follow for it to
// show.
void TForm1::SelectSkin(int n) {
    currentSkin_ = n;
    skinFolder_ = SkinFolderPath(n);
    WriteSetting("Index", QString::number(n));
}

void TForm1::NextSkin() {
    const int next = currentSkin_ + 1;
    // With skins 0 to 2, going on from 2 finds no skin 3 and returns to 0.
    SelectSkin(SkinExists(next) ? next : 0);
    LoadSkin();
}

void TForm1::BuildSkinMenu() {
    // Stops at the first missing number, so skins must be numbered from 0 without gaps to be
    // listed.
    for (int i = 0; SkinExists(i); ++i) {
        if (i >= 1) pupSelectSkin_->addSeparator();
        QAction* item = pupSelectSkin_->addAction(QIcon(SkinThumbnail(i)), QString());
        item->setToolTip(QString("Skin %1").arg(i));
        connect(item, &QAction::triggered, this, [this, i] {
            // The menu is built once at start-up, so the folder is checked again when the item is
            // chosen.
            if (!SkinExists(i)) return;
            SelectSkin(i);
            LoadSkin();
        });
    }
}

QString TForm1::ReadSetting(const QString& key, const QString& defaultValue) const {
    // Each function in links_ may be left empty: reading then gives the default, and the other
    // calls do nothing.
    return links_.readSetting ? links_.readSetting(key, defaultValue) : defaultValue;
}

void TForm1::WriteSetting(const QString& key, const QString& value) const {
    if (links_.writeSetting) links_.writeSetting(key, value);
}

void TForm1::openConversionDialog(ConversionMode mode) {
    if (links_.openConversion) links_.openConversion(mode);
}

void TForm1::OpenHelp() {
    OpenExternally(QString::fromStdString(InProgramFolder(config::kHelpFile)), "the help page",
                   this);
}

void TForm1::OpenHomePage() { OpenExternally(config::kHomePage, "the home page", this); }

void TForm1::pupAboutClick() {
    if (links_.showAbout) links_.showAbout();
}

void TForm1::FileInfo1Click() {
    // "*.*" means every file, with or without an extension.
    const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), "*.* (*)");
    // An empty name means that the user cancelled the file dialog.
    if (!file.isEmpty()) ShowFileInformation(file);
}

void TForm1::ShowFileInformation(const QString& file) {
    MorvaneEngine* engine = links_.newEngine ? links_.newEngine() : nullptr;
    if (!engine) return;
    const std::optional<QString> report = kavelo::convert::engineReport(*engine, file);
    // The engine serves this one report and is released before the result is checked, so the early
    // return below does not leave it behind.
    engine->Release();
    if (!report) {
        QMessageBox::warning(this, "Warning", "Can not get information of the file!");
        return;
    }
    if (links_.showInformation) {
        links_.showInformation("File Information",
                               kavelo::convert::fileInfoLines(file, *report, links_.supportEmail));
    }
}

void TForm1::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    // Keeps the cursor's offset within the window: pressed at 130,110 with the window at 100,100
    // it is 30,10, and a move to 230,160 puts the window at 200,150.
    dragOrigin_ = event->globalPosition().toPoint() - pos();
}

void TForm1::mouseMoveEvent(QMouseEvent* event) {
    // The button state is tested as well, so a move without the left button held does not drag the
    // window even if dragging_ is still set.
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - dragOrigin_);
    }
}

void TForm1::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
}

// Opens the same menu as button 8, here at the position the event gives.
void TForm1::contextMenuEvent(QContextMenuEvent* event) { popupMenu1_->popup(event->globalPos()); }

// Closing the main window ends the program, whatever other window is open.
void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    // main turns off quitting on the last closed window, so this call is what makes app.exec()
    // return. Button 7 and the Exit item come here through close().
    QCoreApplication::quit();
}

}  // namespace plovex
