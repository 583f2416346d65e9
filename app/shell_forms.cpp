/*
 * Holds the windows in one static record and gives the main window its links to the rest of the
 * program as a table of functions. The links look windows up in the record when they are called,
 * not when the table is filled.
 */
#include "shell_forms.h"

#include "about_box.h"
#include "app_config.h"
#include "convert/conversion_dialog.h"
#include "convert/convert_settings.h"
#include "engine_binding.h"
#include "info_dialog.h"
#include "main_window.h"
#include "preview_window.h"

namespace plovex {
namespace {

MainLinks shellMainLinks() {
    MainLinks links;
    links.openConversion = kavelo::convert::OpenConversionDialog;
    links.showAbout = [] {
        // The about box is created after this table is handed over, so its pointer can't be
        // captured here.
        if (Forms().AboutBox) Forms().AboutBox->exec();
    };
    links.showInformation = ShowInformation;
    links.newEngine = NEW_MORVANE;
    links.readSetting = kavelo::convert::readConfigValue;
    links.writeSetting = kavelo::convert::writeConfigValue;
    links.supportEmail = config::kSupportEmail;
    return links;
}

}  // namespace

ShellForms& Forms() {
    static ShellForms forms;
    return forms;
}

void CreateForms() {
    ShellForms& f = Forms();
    f.Form1 = new TForm1(shellMainLinks());
    // Made without a parent, so no other widget deletes it and DestroyForms has to.
    f.frmPreview = new TfrmPreview;
    f.AboutBox = new TAboutBox;
    f.InfoDlg = new TInfoDlg;
}

void ShowInformation(const QString& caption, const QStringList& lines) {
    // Does nothing before CreateForms or after DestroyForms, when the pointer is null.
    if (TInfoDlg* info = Forms().InfoDlg) {
        info->SetLines(caption, lines);
        info->exec();
    }
}

void DestroyForms() {
    ShellForms& f = Forms();
    delete f.InfoDlg;
    delete f.AboutBox;
    delete f.frmPreview;
    // May still be null, which delete accepts.
    delete f.frmConvert;
    delete f.Form1;
    // Resets the pointers so that later null checks hold.
    f = ShellForms();
}

}  // namespace plovex
