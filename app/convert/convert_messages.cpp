/*
 * Builds the texts of the conversion dialog's boxes and shows them modally. Failure texts pass
 * through withReason and then showBox, which returns once the user has answered; confirmReplace
 * builds its own box because it must set the default and escape buttons first. No state is kept
 * between calls.
 */
#include "convert_messages.h"

#include <QMessageBox>

#include "conversion_modes.h"
#include "progress_rules.h"

namespace kavelo::convert {

// The extern declaration in the header gives this const pointer external linkage; without it the
// name would be local to this file. The text ends in a line break, which withReason takes into
// account.
const char* const kEngineFailureText =
    "Can not complete the converting.\nPlease check if the input file is really AVI format.\n"
    "Try convert it to AVI with 'ALL to AVI' or 'ALL to DivX' first.\n";

namespace {

int showBox(QWidget* owner, const QString& text, const QString& caption, QMessageBox::Icon icon,
            QMessageBox::StandardButtons buttons = QMessageBox::Ok) {
    // exec() runs a nested event loop, so timers and queued calls of the dialog go on while the
    // box is open. Its result is the standard button chosen.
    QMessageBox box(icon, caption, text, buttons, owner);
    return box.exec();
}

QString withReason(const QString& text, const QString& reason) {
    // "Convert error!" with the reason "no video" becomes two lines. kEngineFailureText already
    // ends in a break, so none is added and no blank line appears.
    if (reason.isEmpty()) return text;
    return text + (text.endsWith('\n') ? "" : "\n") + reason;
}

}  // namespace

void showConvertError(QWidget* dialog, const QString& reason) {
    showBox(dialog, withReason("Convert error!", reason), "Error", QMessageBox::Critical);
}

void showStartError(QWidget* dialog, int convertMode, const QString& reason) {
    // Only the two ALL modes have a text of their own; each other number counts as MPEG.
    const char* text = convertMode == modes::kAllToAvi    ? "error convert to avi"
                       : convertMode == modes::kAllToDivx ? "error convert to divx"
                                                          : "error convert to mpeg";
    showBox(dialog, withReason(text, reason), "error", QMessageBox::NoIcon);
}

void showEngineFailure(QWidget* dialog, const QString& reason) {
    showBox(dialog, withReason(kEngineFailureText, reason), "Kavelo Video Convert",
            QMessageBox::Warning);
}

void showNotQuickTime() {
    showBox(nullptr, "This is not a QuickTime MOV/MP4 format file.", "Stop", QMessageBox::Critical);
}

void showOutcome(MovOutcome outcome) {
    // There is no default label, so a compiler can warn when a new MovOutcome value is not handled
    // here.
    switch (outcome) {
        case MovOutcome::Completed:
            showBox(nullptr, "Convert completed!", "Info", QMessageBox::Information);
            break;
        case MovOutcome::ConvertError:
            showBox(nullptr, "Convert error!", "Error", QMessageBox::Critical);
            break;
        case MovOutcome::OpenFailed:
            showBox(nullptr, "Open the MOV file failed!", "Error", QMessageBox::Critical);
            break;
        case MovOutcome::InitError:
            showBox(nullptr, "Initialize error!", "Error", QMessageBox::Critical);
            break;
        case MovOutcome::NeedQuickTime:
        case MovOutcome::Stopped:
        case MovOutcome::Silent:
            break;
    }
}

bool confirmStop(QWidget* dialog) {
    return showBox(dialog, "Stop the converting?", "Sure", QMessageBox::NoIcon,
                   QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

bool confirmReplace(QWidget* dialog, const QString& name) {
    QMessageBox box(QMessageBox::Question, "Kavelo Video Convert",
                    name + " already exists. Replace it?", QMessageBox::Yes | QMessageBox::No,
                    dialog);
    // Enter and Escape both mean No, so an existing file is replaced only after a deliberate Yes.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void showEmptyField(QWidget* dialog, const QString& field, const QString& purpose) {
    // `purpose` must read on after "choose": "Input File" with "a video" gives "Please choose a
    // video."
    showBox(dialog, "The " + field + " box is empty.\nPlease choose " + purpose + ".",
            "Kavelo Video Convert", QMessageBox::Warning);
}

QStringList quickTimeNoticeLines(const QString& downloadAddress) {
    return {"Kavelo Video Convert need QuickTime to convert this file.",
            "Please download QuickTime from:\r\n",
            "\t" + downloadAddress + "\r\n",
            "and install it first.",
            "Attention:",
            "Please choose \"Recommended\" option on the installation."};
}

}  // namespace kavelo::convert
