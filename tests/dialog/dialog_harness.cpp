/*
 * Puts a real conversion dialog on the screen with its surroundings and drives it with synthetic
 * mouse and key events. The harness fills a ConvertLinks with callbacks into its own members and
 * into the engine, builds the dialog from it, and a test then opens a mode, types an input, clicks
 * and waits. Meanwhile a timer in the watcher polls the top-level windows, records a visible
 * message box and answers it, so a click that blocks in a modal box still returns. Waiting is done
 * by running the event loop, because timers, repaints and queued calls make progress only there.
 */
#include "dialog_harness.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "build_paths.h"
#include "convert/convert_settings.h"
#include "morvane.h"
#include "program_folder.h"
#include "run_command.h"

namespace kavelo::test {
namespace {

using kavelo::convert::ConvertLinks;

// The handle is static, so the library is loaded on the first call and a failed load is remembered
// too: later calls then return null without trying again. The library is not closed, so the code
// of converters still alive stays mapped.
Tessaly* newTessaly() {
    static void* library = ::dlopen((programBin() + "/libtessaly.so").c_str(), RTLD_NOW);
    if (!library) return nullptr;
    auto factory = reinterpret_cast<Tessaly* (*)()>(::dlsym(library, "NEW_TESSALY"));
    return factory ? factory() : nullptr;
}

// build/tests/bin/../../test-artifacts
QString artifactFolder() {
    // Built from the binary's own folder, so the pictures land in the same place whatever the
    // working directory is.
    const QString folder = QCoreApplication::applicationDirPath() + "/../../test-artifacts";
    QDir().mkpath(folder);
    return folder;
}

QImage welcomePicture() {
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(QColor(0x20, 0x40, 0x80));
    QPainter p(&picture);
    p.setPen(Qt::white);
    p.drawText(picture.rect(), Qt::AlignCenter, "Welcome");
    return picture;
}

}  // namespace

// A modal box runs its own event loop, in which this timer keeps firing; that is how a box gets
// answered while the code that opened it is still blocked.
BoxWatcher::BoxWatcher() {
    timer_.setInterval(50);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
    timer_.start();
}

void BoxWatcher::poll() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible()) continue;
        // Recorded before the answer, because the click closes the box and its owner may then
        // destroy it.
        seen.push_back({box->windowTitle(), box->text(), box->icon(),
                        box->standardButton(box->defaultButton())});
        if (!shots.empty()) {
            // Gives the box time to paint before it is grabbed. It is already in `seen`, so the
            // first picture gets number 1.
            QTest::qWait(50);
            box->grab().save(artifactFolder() + "/box-" + QString::fromStdString(shots) + "-" +
                             QString::number(seen.size()) + ".png");
        }
        if (pressReturn) {
            QTest::keyClick(box, Qt::Key_Return);
            return;
        }
        QAbstractButton* button = box->button(answer);
        if (!button) button = box->buttons().value(0);
        QTest::mouseClick(button, Qt::LeftButton);
        return;  // one box a tick: the click may open the next
    }
}

DialogHarness::DialogHarness(std::function<Tessaly*()> movConverter,
                             std::function<MorvaneEngine*()> engine) {
    // Redirected before the dialog exists, so config.ini belongs to this harness alone and one
    // test's settings do not reach the next.
    plovex::OverrideProgramFolder(dir_.path());
    // Without a frame, x() and y() are the corner of the contents, which the centring in open()
    // relies on.
    main_.setWindowFlags(Qt::FramelessWindowHint);
    main_.resize(490, 239);
    main_.move(395, 392);
    main_.show();
    preview_.Image1->setPixmap(QPixmap::fromImage(welcomePicture()));

    // The links hold pointers to members and lambdas that capture `this`, so the harness must stay
    // where it is and outlive the dialog.
    ConvertLinks links;
    links.mainWindow = &main_;
    links.preview = &preview_;
    links.showPreviewPicture = [this](bool on) { preview_.Image1->setVisible(on); };
    links.showInformation = [this](const QString& caption, const QStringList& lines) {
        infoCaption = caption;
        infoLines = lines;
    };
    // An empty function selects the real factory, so a test replaces just the back end it scripts.
    links.newEngine = engine ? engine : std::function<MorvaneEngine*()>(NEW_MORVANE);
    links.newMovConverter = movConverter ? movConverter : newTessaly;
    links.makeDisc = [](const MorvaneDiscJob& job, MorvaneProgressCallback progress, int32_t user) {
        return MORVANE_MAKE_DISC(&job, progress, nullptr, user);
    };
    links.listenToEngine = [](MorvaneMessageSink sink) {
        MORVANE_SET_DIAGNOSTICS(false);
        MORVANE_SET_MESSAGE_SINK(sink);
    };
    links.readSetting = kavelo::convert::readConfigValue;
    links.writeSetting = kavelo::convert::writeConfigValue;
    links.supportEmail = "support@example.org";
    links.quickTimeAddress = "https://example.org/quicktime";
    dialog_ = std::make_unique<TfrmConvert>(links);
}

DialogHarness::~DialogHarness() {
    // The dialog goes first, while the windows and callbacks in its links still exist and before
    // its message sink is taken away. The engine is then set back in the reverse order of
    // listenToEngine.
    dialog_.reset();
    MORVANE_SET_MESSAGE_SINK(nullptr);
    MORVANE_SET_DIAGNOSTICS(true);
    preview_.close();
}

// With the main window at (395, 392) and 490 by 239 large, the dialog goes to x = 395 + 245 - 160
// = 480 and y = 392 + 119 - 60 = 451. The checks here are non-fatal, so a test carries on after a
// slow reveal.
void DialogHarness::open(plovex::ConversionMode mode) {
    // Placed as the main window does: centred on it.
    dialog_->move(main_.x() + main_.width() / 2 - 160, main_.y() + main_.height() / 2 - 60);
    dialog_->openMode(mode);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    // The box becoming checked is taken as the sign that the reveal has ended; clicks sent earlier
    // could meet a half-opened dialog.
    auto* box = child<QAbstractButton>("CheckBox1");
    EXPECT_TRUE(waitFor([box] { return box->isChecked(); }, 5000)) << "the reveal did not end";
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&preview_));
}

// The click gives the field the focus, then the path arrives key by key, so the dialog reacts to
// partial paths as well. Nothing is cleared first: a second call adds to the text already there.
void DialogHarness::typeInput(const QString& path) {
    auto* edit = child<QLineEdit>("Edit_InputFile");
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClicks(edit, path);
}

void DialogHarness::click(const char* name) {
    QWidget* widget = child<QWidget>(name);
    // A fatal assertion leaves this function only; the calling test continues after the failure.
    ASSERT_NE(widget, nullptr) << name;
    QTest::mouseMove(widget);
    QTest::mousePress(widget, Qt::LeftButton);
    QTest::mouseRelease(widget, Qt::LeftButton);
}

QString DialogHarness::percentText() { return child<QLabel>("Label_Percent")->text(); }

// The condition is tested before the clock, so one that already holds succeeds even with a limit
// of 0. It runs on the caller's thread between 20 ms slices of event processing, and the wait can
// overrun the limit by about one slice.
bool DialogHarness::waitFor(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) return false;
        QTest::qWait(20);
    }
    return true;
}

void DialogHarness::screenshot(const std::string& name) {
    QTest::qWait(50);
    // When the preview is hidden the dialog's frame is united with itself, which leaves the area
    // unchanged.
    const QRect area = dialog_->frameGeometry().united(
        preview_.isVisible() ? preview_.frameGeometry() : dialog_->frameGeometry());
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                            .toImage();
    shot.save(artifactFolder() + "/dialog-" + QString::fromStdString(name) + ".png");
}

// Reads pixels from the screen instead of rendering the widget, so it also catches what a
// converter draws straight into the window, and anything that covers it.
QImage DialogHarness::previewOnScreen() {
    const QRect area = preview_.geometry();
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage();
}

std::string makeClip(const TempDir& dir, const std::string& name,
                     const std::vector<std::string>& codec, int seconds, const std::string& size,
                     const std::string& rate) {
    const std::string path = dir.file(name);
    clips::Clip clip;
    clip.picture = "testsrc";
    clip.size = size;
    clip.rate = rate;
    clip.seconds = std::to_string(seconds);
    clip.sampleRate = 44100;
    clip.codec = codec;
    const CommandResult made = makeClipFile(clip, path);
    // Non-fatal: the path is returned even when no clip was made, and the tool's output is put in
    // the failure message.
    EXPECT_EQ(made.exitCode, 0) << made.output;
    return path;
}

// Looks for the file only; newTessaly can still return null if the library does not load.
bool libtessalyBuilt() { return fileExists(programBin() + "/libtessaly.so"); }

}  // namespace kavelo::test
