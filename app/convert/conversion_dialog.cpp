/*
 * Connects the conversion dialog to the rest of the program. Creation gathers window pointers,
 * engine factories, settings functions and addresses into one ConvertLinks value, hands it to the
 * new dialog and records the dialog among the shared forms. Opening finds it through that record,
 * positions it and passes on the mode.
 */
#include "conversion_dialog.h"

#include <QLabel>

#include "app_config.h"
#include "convert_settings.h"
#include "engine_binding.h"
#include "main_window.h"
#include "preview_window.h"
#include "shell_forms.h"
#include "tfrm_convert.h"

namespace kavelo::convert {
namespace {

ConvertLinks shellLinks() {
    plovex::ShellForms& forms = plovex::Forms();
    ConvertLinks links;
    links.mainWindow = forms.Form1;
    links.preview = forms.frmPreview;
    // Without a preview window the callback stays unset. The lambda keeps a raw pointer, so the
    // preview must outlive every call made through it.
    if (plovex::TfrmPreview* preview = forms.frmPreview) {
        links.showPreviewPicture = [preview](bool on) { preview->Image1->setVisible(on); };
    }
    links.showInformation = plovex::ShowInformation;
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
    return dialog;
}

void OpenConversionDialog(plovex::ConversionMode mode) {
    const plovex::ShellForms& forms = plovex::Forms();
    // The cast yields null both before creation and for an object of another type.
    auto* dialog = qobject_cast<TfrmConvert*>(forms.frmConvert);
    if (!dialog) return;
    // A main window at x 100 and 801 wide with a dialog 400 wide gives 100 + 400 - 200 = 300.
    if (const QWidget* main = forms.Form1) {
        // Centred on the main window, halves truncated.
        dialog->move(main->x() + main->width() / 2 - dialog->width() / 2,
                     main->y() + main->height() / 2 - dialog->height() / 2);
    }
    dialog->openMode(mode);
}

}  // namespace kavelo::convert
