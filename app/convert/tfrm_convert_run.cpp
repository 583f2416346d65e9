// Starting, stopping and following a conversion.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "controls/transparent_button.h"
#include "convert_messages.h"
#include "dialog_registry.h"
#include "disc_image.h"
#include "engine_reason.h"
#include "file_info_text.h"
#include "morvane.h"
#include "output_name.h"
#include "tfrm_convert.h"
#include "tv_standard.h"

using namespace kavelo::convert;

namespace {

constexpr int kPreviewSettleMs = 500;

}  // namespace

namespace kavelo::convert {

// The registry is built on the first call. C++ initialises a local static once even when threads
// race for it, which matters because both back-end callbacks come here from their own threads.
ConvertDialogs& convertDialogs() {
    static ConvertDialogs dialogs;
    return dialogs;
}

}  // namespace kavelo::convert

void TfrmConvert::btnOpenClick() {
    QString folder = links_.readSetting ? links_.readSetting("LastDir", "") : QString();
    // The stored folder may have been removed or renamed since it was written; the dialog then
    // opens in the home folder.
    if (!QFileInfo(folder).isDir()) folder = QDir::homePath();
    const QString name = QFileDialog::getOpenFileName(this, "Open", folder, inputFilter_);
    // Cancelling gives an empty name, so the input field and the stored folder keep their old
    // values.
    if (name.isEmpty()) return;
    Edit_InputFile->setText(name);
    rememberFolder(name);
}

void TfrmConvert::btnSaveClick() {
    QFileDialog dialog(this, "Save As", Edit_OutputFile->text(), outputFilter_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);  // Convert asks, once
    // Completes a name typed without an extension, so the field holds the full name that
    // filesReady later tests for an existing file.
    dialog.setDefaultSuffix(defaultExtension_);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    Edit_OutputFile->setText(dialog.selectedFiles().first());
}

// Called for picked and for typed names. Only an existing file changes "LastDir", so a mistyped
// path at Convert leaves the last good folder stored.
void TfrmConvert::rememberFolder(const QString& input) {
    const QFileInfo file(input);
    if (links_.writeSetting && file.isFile()) links_.writeSetting("LastDir", file.absolutePath());
}

bool TfrmConvert::discImage() const {
    return links_.readSetting && discImageOn(links_.readSetting("DiscImage", "0"));
}

int TfrmConvert::tvStandard() const {
    return tvStandardOf(links_.readSetting ? links_.readSetting("TV", "PAL") : QString("PAL"));
}

void TfrmConvert::btnInfoClick() {
    const QString input = Edit_InputFile->text();
    if (input.trimmed().isEmpty()) {
        showEmptyField(this, "Input File", "a file to see its information");
        return;
    }
    MorvaneEngine* facade = links_.newEngine ? links_.newEngine() : nullptr;
    if (!facade) return;
    const std::optional<QString> report = engineReport(*facade, input);
    // The report is already held in its own QString, so the facade can be released before the
    // information window opens, and on the path without a report too.
    facade->Release();
    if (report && links_.showInformation) {
        links_.showInformation("File Information",
                               fileInfoLines(input, *report, links_.supportEmail));
    }
}

// Puts the text up on the press, before the click handler enters the start calls. During a
// conversion the press means stop, so the running percentage is left alone.
void TfrmConvert::btnConvertMouseDown() {
    if (ConvertState.load() != ConvertState::Converting) Label_Percent->setText("Loading...");
}

// One button both starts and stops; ConvertState decides which. Nothing is started until both
// names pass filesReady.
void TfrmConvert::btnConvertClick() {
    if (ConvertState.load() == ConvertState::Converting) {
        stopConversion();
        return;
    }
    rememberFolder(Edit_InputFile->text());
    if (!filesReady()) {
        Label_Percent->setText("0/100");
        return;
    }
    // Back-end events are queued to this thread, so they are handled after this handler returns.
    // Even a job that ends at once therefore gets showConverting first and showIdle second;
    // applying events directly from the callbacks would break that order.
    if (MovMode ? startMovConversion() : startEngineConversion()) showConverting();
}

// Both names given, and an existing output replaced only when the user says so.
bool TfrmConvert::filesReady() {
    if (Edit_InputFile->text().trimmed().isEmpty()) {
        showEmptyField(this, "Input File", "the file to convert");
        return false;
    }
    if (Edit_OutputFile->text().trimmed().isEmpty()) {
        showEmptyField(this, "Output File", "the file to write");
        return false;
    }
    const QFileInfo output(Edit_OutputFile->text());
    // A new name passes at once, and so does an existing folder; an existing file passes only if
    // the user agrees to replace it.
    return !output.exists() || output.isDir() || confirmReplace(this, output.fileName());
}

// The two back ends stop differently. The MOV converter is told directly, so the state and the
// controls are reset here. For the engine this only records the wish: the worker sees Stopping at
// its next progress call, and the queued Stopped event resets the rest of the dialog.
void TfrmConvert::stopConversion() {
    if (MovMode && MovConverter) {
        MovConverter->StopConvert();
        ConvertState.store(ConvertState::Idle);
        setInfoEnabled(true);
        if (links_.showPreviewPicture) links_.showPreviewPicture(true);
        showEnded(kStoppedLabel);
    } else {
        // The engine's next progress call answers false and stops it.
        ConvertState.store(ConvertState::Stopping);
    }
    setConvertGlyphs(&ImageList_Convert);
}

bool TfrmConvert::startMovConversion() {
    // Created on the first MOV conversion and kept in the member for later ones.
    if (!MovConverter && links_.newMovConverter) MovConverter = links_.newMovConverter();
    if (!MovConverter) return false;
    const QByteArray input = Edit_InputFile->text().toUtf8();
    // Checked before any state or control changes, so a refused file leaves the dialog idle and
    // needs only the label put back.
    if (!MovConverter->CheckFile(input.constData())) {
        Label_Percent->setText("0/100");
        showNotQuickTime();
        return false;
    }
    setInfoEnabled(false);
    MovConverter->SetFiles(input.constData(), Edit_OutputFile->text().toUtf8().constData());
    // The converter draws the video into the window it is given: the preview.
    const unsigned long window = links_.preview ? links_.preview->winId() : winId();
    MovConverter->SetNotify(window, &TfrmConvert::OnMovProgress);
    // Converting before the start: the end notice may come before StartConvert returns.
    ConvertState.store(ConvertState::Converting);
    MovConverter->StartConvert();
    return true;
}

bool TfrmConvert::startEngineConversion() {
    if (!Engine && links_.newEngine) {
        Engine = links_.newEngine();
        // The message listener is registered once, together with the creation of the engine, not
        // at every start.
        if (Engine && links_.listenToEngine) links_.listenToEngine(&keepEngineMessage);
    }
    if (!Engine) return false;
    // Clears texts left from an earlier job, so that lastEngineMessage below reports on this one.
    forgetEngineMessages();
    const QByteArray input = Edit_InputFile->text().toUtf8();
    const QByteArray output = Edit_OutputFile->text().toUtf8();
    if (!Engine->OpenInfo(input.constData())) {
        Label_Percent->setText("0/100");
        showConvertError(this, lastEngineMessage());
        return false;
    }
    const unsigned long window = links_.preview ? links_.preview->winId() : 0;
    // The number travels through the engine and comes back to OnEngineProgress, which uses it to
    // find this dialog. No pointer to the dialog is handed over.
    const int32_t user = ConvertDialogs::kUserValue;
    // Converting before the start: the worker may report 100 or -1 before the
    // start call returns; a refused start puts the old state back.
    const auto before = ConvertState.exchange(ConvertState::Converting);
    bool started = false;
    // Without a makeDisc link, a mode that could write a disc image falls through to the ordinary
    // start below.
    if (writesDiscImage(ConvertMode, discImage()) && links_.makeDisc) {
        const char* inputs[] = {input.constData()};
        MorvaneDiscJob job{};
        // Passes true outright because this branch is reached only with the disc image option on.
        job.kind = discImageKind(ConvertMode, true);
        job.tvStandard = tvStandard();
        job.inputCount = 1;
        job.inputs = inputs;
        job.output = output.constData();
        started = links_.makeDisc(job, &OnEngineProgress, user);
    } else {
        started = kavelo::modes::startConversion(
            *Engine, ConvertMode,
            {input.constData(), output.constData(), window, &OnEngineProgress, user, tvStandard()});
    }
    if (started) return true;
    ConvertState.store(before);
    Label_Percent->setText("0/100");
    showStartError(this, ConvertMode, lastEngineMessage());
    return false;
}

void TfrmConvert::showConverting() {
    setConvertGlyphs(&ImageList_Cancel);
    setInfoEnabled(false);
    if (links_.showPreviewPicture) links_.showPreviewPicture(false);
}

// Resets the controls only. ConvertState, the bar and the label are untouched, so callers set the
// final text after this call.
void TfrmConvert::showIdle() {
    setInfoEnabled(true);
    setConvertGlyphs(&ImageList_Convert);
    if (links_.showPreviewPicture) links_.showPreviewPicture(true);
    // A stopped job's reader may still draw a frame or two into the preview
    // after its last answer: paint the picture over them once it is quiet.
    if (QWidget* preview = links_.preview) {
        // The preview is the timer's context object, so Qt drops the call if that widget is
        // destroyed within the delay.
        QTimer::singleShot(kPreviewSettleMs, preview, [preview] { preview->repaint(); });
    }
}

void TfrmConvert::showEnded(const QString& word) {
    ProgressBar1->setValue(0);
    Label_Percent->setText(word);
}

void TfrmConvert::setConvertGlyphs(plovex::TImageList* list) {
    btnConvert->SetImageList(list);
    // repaint draws at once, where update would wait for the event loop.
    btnConvert->repaint();
}

// A disabled button draws the grey copies that follow its three glyphs.
void TfrmConvert::setInfoEnabled(bool enabled) {
    btnInfo->setEnabled(enabled);
    btnInfo->Setimageindex(enabled ? 0 : 3);
}

// Only the bar is clamped. A percent of 37 gives 37 and "37%"; 120 would give a full bar and the
// text "120%".
void TfrmConvert::showPercent(int percent) {
    ProgressBar1->setValue(std::clamp(percent, 0, 100));
    Label_Percent->setText(QString::asprintf("%d%%", percent));
}

// Runs on the worker's thread. The answer is worked out immediately from the shared state, because
// the engine needs it as the return value: false ends the job, also when the dialog is no longer
// registered. Widgets may be touched only on the dialog's thread, so the display work is queued
// with copies of the values.
bool TfrmConvert::OnEngineProgress(int32_t percent, int32_t dialog) {
    TfrmConvert* self = convertDialogs().find(dialog);
    if (!self) return false;
    const EngineAnswer answer = answerEngineProgress(percent, self->ConvertState);
    QMetaObject::invokeMethod(
        self, [self, answer, percent] { self->applyEngineEvent(answer.event, percent); },
        Qt::QueuedConnection);
    return answer.proceed;
}

void TfrmConvert::applyEngineEvent(EngineEvent event, int percent) {
    switch (event) {
        case EngineEvent::Failed:
            // The controls are back to idle before the failure message is shown, so they are not
            // left in the converting look behind it.
            showIdle();
            showEnded(kFailedLabel);
            showEngineFailure(this, lastEngineMessage());
            break;
        case EngineEvent::Stopped:
            showIdle();
            showEnded(kStoppedLabel);
            break;
        case EngineEvent::Finished:
            showIdle();
            showPercent(100);
            showOutcome(MovOutcome::Completed);
            break;
        case EngineEvent::Progress:
            showPercent(percent);
            break;
    }
}

// The callback carries no usable user value, so the dialog is found under the fixed kUserValue.
// The notice is reduced to an event before queueing, which keeps its pointer from being read after
// the callback returns.
void TfrmConvert::OnMovProgress(uint32_t, const MovNotice* notice) {
    TfrmConvert* self = convertDialogs().find(ConvertDialogs::kUserValue);
    if (!self || !notice) return;
    const MovEvent event = answerMovNotice({notice->code, notice->value}, self->ConvertState);
    QMetaObject::invokeMethod(
        self, [self, event] { self->applyMovEvent(event); }, Qt::QueuedConnection);
}

void TfrmConvert::applyMovEvent(MovEvent event) {
    if (!event.finished) {
        // At 100 percent the preview picture returns without waiting for the finishing notice.
        if (event.percent == 100 && links_.showPreviewPicture) links_.showPreviewPicture(true);
        showPercent(event.percent);
        return;
    }
    showIdle();
    // A null word means there is nothing to overwrite: the bar and label stay as the last progress
    // left them.
    if (const char* word = unfinishedWord(event.outcome)) showEnded(word);
    if (event.outcome == MovOutcome::NeedQuickTime && links_.showInformation) {
        links_.showInformation("Convert Error", quickTimeNoticeLines(links_.quickTimeAddress));
    } else {
        showOutcome(event.outcome);
    }
}
