/*
 * Shows one picture stretched over a whole top-level window and signals when that window is
 * closed. The skin folder is asked from the main window at each show, so the picture is read
 * afresh every time.
 */
#include "preview_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "main_window.h"
#include "shell_forms.h"

namespace plovex {

TfrmPreview::TfrmPreview(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint) {
    setObjectName("frmPreview");
    setWindowTitle("Kavelo Convert Preview");
    setAttribute(Qt::WA_NativeWindow);
    resize(320, 240);
    Image1 = new QLabel(this);
    Image1->setScaledContents(true);
    // An explicit minimum overrides the label's size hint, which would otherwise stop the window
    // from shrinking below the picture's own size.
    Image1->setMinimumSize(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Image1);
}

unsigned long TfrmPreview::PreviewWindowId() { return static_cast<unsigned long>(winId()); }

// The skin's welcome picture; a missing or unreadable file leaves the picture
// as it was.
void TfrmPreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Without a main window there is no skin folder to ask for, so the label stays unchanged.
    if (!Forms().Form1) return;
    const QPixmap welcome(Forms().Form1->SkinFolder() + "/welcome.bmp");
    if (!welcome.isNull()) Image1->setPixmap(welcome);
}

void TfrmPreview::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Tied to the close event: a plain hide() sends none and so doesn't emit the signal.
    emit FormClose();
}

}  // namespace plovex
