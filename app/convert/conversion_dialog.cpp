#include "conversion_dialog.h"

#include <QLabel>
#include <QPlainTextEdit>

#include "app_config.h"
#include "convert_settings.h"
#include "engine_binding.h"
#include "info_dialog.h"
#include "main_window.h"
#include "preview_window.h"
#include "shell_forms.h"
#include "tfrm_convert.h"

namespace kavelo::convert {
namespace {

void showInformation(const QString& caption, const QStringList& lines) {
    plovex::TInfoDlg* info = plovex::Forms().InfoDlg;
    if (!info) return;
    info->setWindowTitle(caption);
    info->Memo1->clear();
    // A line's own CR LF breaks it, as in a memo.
    for (QString line : lines) info->AddLine(line.replace("\r\n", "\n"));
    info->exec();
}

ConvertLinks shellLinks() {
    plovex::ShellForms& forms = plovex::Forms();
    ConvertLinks links;
    links.mainWindow = forms.Form1;
    links.preview = forms.frmPreview;
    if (plovex::TfrmPreview* preview = forms.frmPreview) {
        links.showPreviewPicture = [preview](bool on) { preview->Image1->setVisible(on); };
    }
    links.showInformation = showInformation;
    links.newEngine = plovex::NEW_MORVANE;
    links.newMovConverter = plovex::NEW_TESSALY;
    links.makeDisc = [](const MorvaneDiscJob& job, MorvaneProgressCallback progress, int32_t user) {
        return plovex::MORVANE_MAKE_DISC(&job, progress, nullptr, user);
    };
    links.listenToEngine = plovex::ListenToEngine;
    links.readSetting = readConfigValue;
    links.writeSetting = writeConfigValue;
    links.supportEmail = plovex::config::kSupportEmail;
    links.quickTimeAddress = kQuickTimeAddress;
    return links;
}

}  // namespace

TfrmConvert* CreateConversionDialog() {
    plovex::ShellForms& forms = plovex::Forms();
    auto* dialog = new TfrmConvert(shellLinks());
    forms.frmConvert = dialog;
    if (plovex::TForm1* main = forms.Form1) {
        main->SetConversionDialogHook([dialog, main](plovex::ConversionMode mode) {
            // Centred on the main window, halves truncated.
            dialog->move(main->x() + main->width() / 2 - dialog->width() / 2,
                         main->y() + main->height() / 2 - dialog->height() / 2);
            dialog->openMode(mode);
        });
    }
    return dialog;
}

}  // namespace kavelo::convert
