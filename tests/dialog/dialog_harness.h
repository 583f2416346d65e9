// A conversion dialog under Xvfb with everything it talks to: a stand-in for
// the main window, the shell's preview window, the real engine, libtessaly.so when it is
// built, a private program folder for config.ini, and a watcher that reads
// and answers every message box.
#pragma once
#include <QLabel>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/tfrm_convert.h"
#include "preview_window.h"
#include "temp_dir.h"

namespace kavelo::test {

struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButton defaultButton;
};

// Answers message boxes as they appear, with real key or mouse events.
class BoxWatcher : public QObject {
public:
    BoxWatcher();
    std::vector<SeenBox> seen;
    // Clicked when the box has it (else its first button); Return presses
    // the box's default button instead.
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    bool pressReturn = false;
    // When set, each box is saved as a PNG named after it and its number.
    std::string shots;

private:
    void poll();
    QTimer timer_;
};

class DialogHarness {
public:
    // `movConverter` and `engine` replace libtessaly.so's and the engine's
    // factories when given.
    explicit DialogHarness(std::function<Tessaly*()> movConverter = nullptr,
                           std::function<MorvaneEngine*()> engine = nullptr);
    ~DialogHarness();

    TfrmConvert& dialog() { return *dialog_; }
    QWidget& mainWindow() { return main_; }
    plovex::TfrmPreview& preview() { return preview_; }
    BoxWatcher& boxes() { return boxes_; }
    const TempDir& dir() const { return dir_; }
    QStringList infoLines;
    QString infoCaption;

    template <typename T>
    T* child(const char* name) {
        return dialog_->findChild<T*>(name);
    }
    // Opens the dialog in a mode and waits for the reveal to end.
    void open(plovex::ConversionMode mode);
    void typeInput(const QString& path);
    void click(const char* name);
    QString percentText();
    // Processes events until `done` or the limit; false on the limit.
    static bool waitFor(const std::function<bool()>& done, int limitMs);
    // Saves a PNG of the dialog (and the preview above it) under build/test-artifacts/.
    void screenshot(const std::string& name);
    // What the preview window shows on the screen.
    QImage previewOnScreen();

private:
    TempDir dir_;
    QWidget main_;
    plovex::TfrmPreview preview_;
    BoxWatcher boxes_;
    std::unique_ptr<TfrmConvert> dialog_;
};

// A clip made by ffmpeg: testsrc pictures and a tone, `seconds` long.
std::string makeClip(const TempDir& dir, const std::string& name,
                     const std::vector<std::string>& codec, int seconds = 2,
                     const std::string& size = "352x288", const std::string& rate = "25");
bool libtessalyBuilt();

}  // namespace kavelo::test
