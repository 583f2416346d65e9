/*
 * Gives the application its name and icon, and puts a catch around event delivery so that a
 * std::exception doesn't travel on into Qt's event loop.
 */
#include "plovex_application.h"

#include <QMessageBox>
#include <exception>

#include "app_config.h"
#include "program_icon.h"

namespace plovex {

PlovexApplication::PlovexApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(config::kProductName);
    setWindowIcon(ProgramIcon(48));
}

bool PlovexApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, config::kProductName, error.what());
    }
    // Reached only after a caught exception; the event then counts as not handled.
    return false;
}

int ShowCannotFindDll(int& argc, char** argv) {
    // A message box needs an application object and Qt allows one at a time, so call this only
    // while no PlovexApplication exists.
    QApplication app(argc, argv);
    QMessageBox box(QMessageBox::NoIcon, "error", "Can not find DLL", QMessageBox::Ok);
    box.exec();
    return 0;
}

}  // namespace plovex
