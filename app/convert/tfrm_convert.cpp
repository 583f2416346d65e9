#include "tfrm_convert.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QToolButton>
#include <atomic>

#include "convert_messages.h"
#include "dialog_registry.h"
#include "glyph_button.h"
#include "morvane.h"
#include "output_name.h"
#include "reveal_steps.h"
#include "shape_region.h"

using namespace kavelo::convert;

namespace {

constexpr int kRevealInterval = 11;  // a 1 ms tick plus the 10 ms pause of each step
constexpr int kClosingInterval = 10;
constexpr int kPreviewGap = 5;

QImage artwork(const char* name) { return QImage(QString(":/convert/") + name); }

QFont pixelFont(int size, bool bold = false) {
    QFont font;
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QRect place,
                  const QColor& colour) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(pixelFont(11));
    label->setStyleSheet(QString("color: %1; background: transparent;").arg(colour.name()));
    // The design's widths fit a narrower font: grow to the text, never clip it.
    place.setWidth(std::max(place.width(), label->sizeHint().width()));
    label->setGeometry(place);
    return label;
}

}  // namespace

TfrmConvert::TfrmConvert(ConvertLinks links, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), links_(std::move(links)) {
    setObjectName("frmConvert");
    setWindowTitle("Kavelo Video Convert");
    FormCreate();
}

TfrmConvert::~TfrmConvert() {
    convertDialogs().unregisterDialog(this);
    if (MovConverter) MovConverter->Release();
    if (Engine) Engine->Release();
}

void TfrmConvert::FormCreate() {
    Timer1.stop();
    Timer1.setInterval(kRevealInterval);
    connect(&Timer1, &QTimer::timeout, this, &TfrmConvert::Timer1Timer);
    closingTimer_.setInterval(kClosingInterval);
    connect(&closingTimer_, &QTimer::timeout, this, &TfrmConvert::closingStep);
    createComponents();
    setFixedSize(picture_.size());
    ShapeRegion = shapeRegionOf(picture_);
    setAcceptDrops(true);
    setWindowModality(Qt::ApplicationModal);
    if (links_.preview) links_.preview->installEventFilter(this);
    convertDialogs().registerDialog(this);
}

void TfrmConvert::createComponents() {
    picture_ = artwork("dialog.bmp");
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(QPixmap::fromImage(picture_));
    Image1->setGeometry(0, 0, picture_.width(), picture_.height());
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);  // presses reach the dialog: dragging

    const QColor onStrip(0xf4, 0xf7, 0xfb), onBody(0x1d, 0x2f, 0x4c);
    Label_Title = makeLabel(this, "Label_Title", "", {5, 6, 72, 15}, onStrip);
    Label_Title->setFont(pixelFont(12, true));
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setGeometry(129, 6, 14, 18);
    connect(CheckBox1, &QCheckBox::toggled, this, &TfrmConvert::CheckBox1Click);
    Label3 = makeLabel(this, "Label3", "Preview", {146, 8, 38, 13}, onStrip);
    TransparentButton1 = new GlyphButton(this, artwork("close.bmp"));
    TransparentButton1->setObjectName("TransparentButton1");
    TransparentButton1->setGeometry(298, 6, 13, 15);
    TransparentButton1->setToolTip("Close");
    connect(TransparentButton1, &GlyphButton::clicked, this, &TfrmConvert::TransparentButton1Click);

    Label1 = makeLabel(this, "Label1", "Input File", {7, 31, 43, 13}, onBody);
    Edit_InputFile = new QLineEdit(this);
    Edit_InputFile->setObjectName("Edit_InputFile");
    Edit_InputFile->setGeometry(62, 30, 162, 22);
    Edit_InputFile->setToolTip("Input source file path and name");
    connect(Edit_InputFile, &QLineEdit::textChanged, this, &TfrmConvert::Edit_InputFileChange);
    btnOpen = new QToolButton(this);
    btnOpen->setObjectName("btnOpen");
    btnOpen->setAutoRaise(true);
    btnOpen->setText("...");
    btnOpen->setGeometry(224, 28, 16, 22);
    connect(btnOpen, &QToolButton::clicked, this, &TfrmConvert::btnOpenClick);
    btnInfo = new GlyphButton(this, artwork("info.bmp"));
    btnInfo->setObjectName("btnInfo");
    btnInfo->setGeometry(266, 26, 24, 24);
    btnInfo->setToolTip("File information");
    connect(btnInfo, &GlyphButton::clicked, this, &TfrmConvert::btnInfoClick);

    Label2 = makeLabel(this, "Label2", "Output File", {7, 57, 51, 13}, onBody);
    Edit_OutputFile = new QLineEdit(this);
    Edit_OutputFile->setObjectName("Edit_OutputFile");
    Edit_OutputFile->setGeometry(62, 55, 162, 22);
    Edit_OutputFile->setToolTip("Input destination file path and name");
    btnSave = new QToolButton(this);
    btnSave->setObjectName("btnSave");
    btnSave->setAutoRaise(true);
    btnSave->setText("...");
    btnSave->setGeometry(224, 54, 16, 22);
    connect(btnSave, &QToolButton::clicked, this, &TfrmConvert::btnSaveClick);
    btnConvert = new GlyphButton(this, artwork("convert.bmp"));
    btnConvert->setObjectName("btnConvert");
    btnConvert->setGeometry(247, 51, 64, 25);
    connect(btnConvert, &GlyphButton::pressed, this, &TfrmConvert::btnConvertMouseDown);
    connect(btnConvert, &GlyphButton::clicked, this, &TfrmConvert::btnConvertClick);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(5, 82, 239, 24);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    Label_Percent = makeLabel(this, "Label_Percent", "0/100", {252, 86, 60, 17}, onBody);
    Label_Percent->setAlignment(Qt::AlignCenter);
}

void TfrmConvert::setMode(DialogMode mode) {
    const ModeSpec& spec = modeSpec(mode);
    if (spec.convertMode >= 0) ConvertMode = spec.convertMode;
    MovMode = spec.movMode;
    Label_Title->setText(spec.title);
    Label_Title->adjustSize();
    inputFilter_ = qtNameFilters(spec.inputFilter);
    outputFilter_ = qtNameFilters(spec.outputFilter);
    defaultExtension_ = spec.defaultExtension;
}

void TfrmConvert::openMode(DialogMode mode) {
    setMode(mode);
    FormShow();
    show();
}

void TfrmConvert::FormShow() {
    closing_ = false;
    if (links_.mainWindow) links_.mainWindow->hide();
    placePreview();
    ProgressBar1->setValue(0);
    Label_Percent->setText("0/100");
    Edit_InputFile->clear();
    Edit_OutputFile->clear();
    btnInfo->setEnabled(true);
    btnConvert->setStrip(artwork("convert.bmp"));
    RevealHalf = 1;
    setBand(RevealHalf);
    Timer1.start();
}

void TfrmConvert::Timer1Timer() {
    const int middle = height() / 2;
    if (RevealHalf >= middle) {
        Timer1.stop();
        CheckBox1->setChecked(true);
        return;
    }
    RevealHalf = std::min(RevealHalf + 2, middle);
    setBand(RevealHalf);
}

void TfrmConvert::setBand(int half) { setMask(bandRegion(ShapeRegion, width(), height(), half)); }

void TfrmConvert::placePreview() {
    if (!links_.preview) return;
    const QRect frame = links_.preview->frameGeometry();
    links_.preview->move(x() - (frame.width() - picture_.width()) / 2,
                         y() - frame.height() - kPreviewGap);
}

void TfrmConvert::CheckBox1Click(bool checked) {
    if (!links_.preview) return;
    if (checked) {
        links_.preview->show();
    } else {
        links_.preview->close();
    }
}

bool TfrmConvert::eventFilter(QObject* watched, QEvent* event) {
    // The preview's close box clears the check box, so box and window agree.
    if (watched == links_.preview && event->type() == QEvent::Close) {
        QSignalBlocker quiet(CheckBox1);
        CheckBox1->setChecked(false);
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmConvert::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragOrigin = event->position().toPoint();
    dragging = true;
}

void TfrmConvert::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint shift = event->position().toPoint() - dragOrigin;
    move(pos() + shift);
    if (links_.preview) links_.preview->move(links_.preview->pos() + shift);
}

void TfrmConvert::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void TfrmConvert::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    Edit_InputFile->setText(urls.first().toLocalFile());
    rememberFolder(Edit_InputFile->text());
    event->acceptProposedAction();
}

void TfrmConvert::Edit_InputFileChange() {
    const NameContext context{ConvertState.load() == ConvertState::Idle, ConvertMode, MovMode,
                              Label_Title->text()};
    const DerivedName derived = deriveOutputName(Edit_InputFile->text(), context);
    MovMode = derived.movMode;
    if (derived.output) Edit_OutputFile->setText(*derived.output);
}

// Escape and the window manager's close go the way of the close button.
void TfrmConvert::reject() { TransparentButton1Click(); }

void TfrmConvert::closeEvent(QCloseEvent* event) {
    if (closing_ || !isVisible()) return event->accept();
    event->ignore();
    TransparentButton1Click();
}

void TfrmConvert::TransparentButton1Click() {
    if (closing_) return;
    if (ConvertState.load() == ConvertState::Converting) {
        if (!confirmStop(this)) return;
        closing_ = true;
        if (MovMode && MovConverter) {
            MovConverter->StopConvert();
        } else {
            ConvertState.store(ConvertState::Stopping);
        }
        QTimer::singleShot(1000, this, &TfrmConvert::CloseDialog);
        return;
    }
    closing_ = true;
    CloseDialog();
}

void TfrmConvert::CloseDialog() {
    if (links_.preview && links_.preview->isVisible()) links_.preview->close();
    Timer1.stop();
    closingHalves_ = closingHalves(height());
    closingTimer_.start();
    closingStep();
}

void TfrmConvert::closingStep() {
    if (closingHalves_.empty()) {
        closingTimer_.stop();
        finishClose();
        return;
    }
    setBand(closingHalves_.front());
    closingHalves_.erase(closingHalves_.begin());
}

void TfrmConvert::finishClose() {
    if (Engine) Engine->Release();
    if (MovConverter) MovConverter->Release();
    Engine = nullptr;
    MovConverter = nullptr;
    ConvertState.store(ConvertState::Idle);
    if (links_.mainWindow) {
        QWidget* main = links_.mainWindow;
        main->move(x() + width() / 2 - main->width() / 2, y() + height() / 2 - main->height() / 2);
        main->show();
    }
    hide();
    done(QDialog::Accepted);
}
