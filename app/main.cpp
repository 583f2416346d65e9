// plovex: binds the engine and the MOV converter, creates the windows in
// their fixed order and runs the GUI loop until the main window closes.
#include <QMessageBox>
#include <cstdlib>
#include <exception>

#include "app_config.h"
#include "convert/conversion_dialog.h"
#include "engine_binding.h"
#include "main_window.h"
#include "plovex_application.h"
#include "shell_forms.h"

int main(int argc, char** argv) {
    // The engine draws into X11 window ids: on a Wayland desktop run through XWayland.
    ::setenv("QT_QPA_PLATFORM", "xcb", 0);
    if (!plovex::EngineBinding()) return plovex::ShowCannotFindDll(argc, argv);
    plovex::PlovexApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    int status = 0;
    try {
        plovex::CreateForms();
        kavelo::convert::CreateConversionDialog();
        plovex::Forms().Form1->show();
        status = app.exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, plovex::config::kProductName, error.what());
    }
    plovex::DestroyForms();
    return status;
}
