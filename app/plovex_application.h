// The application object: an exception escaping an event handler is shown in
// a message box and the program goes on.
#pragma once
#include <QApplication>

namespace plovex {

class PlovexApplication : public QApplication {
    Q_OBJECT
public:
    PlovexApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The message box of a failed start: "Can not find DLL", then exit status 0.
int ShowCannotFindDll(int& argc, char** argv);

}  // namespace plovex
