#include "shell_forms.h"

#include "about_box.h"
#include "info_dialog.h"
#include "main_window.h"
#include "preview_window.h"

namespace plovex {

ShellForms& Forms() {
    static ShellForms forms;
    return forms;
}

void CreateForms() {
    ShellForms& f = Forms();
    f.Form1 = new TForm1;
    f.frmPreview = new TfrmPreview;
    f.AboutBox = new TAboutBox;
    f.InfoDlg = new TInfoDlg;
}

void DestroyForms() {
    ShellForms& f = Forms();
    delete f.InfoDlg;
    delete f.AboutBox;
    delete f.frmPreview;
    delete f.frmConvert;
    delete f.Form1;
    f = ShellForms();
}

}  // namespace plovex
