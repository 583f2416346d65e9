// The dialog wired into the shell by CreateConversionDialog: the main
// window's hook opens it centred on itself, the shell's preview window
// follows it, and the information button fills the shell's information
// dialog from the bound engine (an engine whose OpenInfo answers at once).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app_config.h"
#include "build_paths.h"
#include "convert/conversion_dialog.h"
#include "convert/tfrm_convert.h"
#include "dialog_harness.h"
#include "engine_binding.h"
#include "info_dialog.h"
#include "main_window.h"
#include "preview_window.h"
#include "program_folder.h"
#include "run_command.h"
#include "shell_forms.h"

namespace kavelo::test {
namespace {

namespace fs = std::filesystem;

// Follows one visit from the main window into the dialog, through the information button and back.
// It needs prebuilt libraries and is skipped, not failed, when they are absent.
TEST(ShellDialog, TheMainWindowOpensItAndInformationFillsTheShellsDialog) {
    const std::string infoEngine = buildDir() + "/tests/gui-info-engine/libmorvane.so";
    // The real converter library is preferred; the substitute is used when that one is not built.
    const std::string tessaly = fileExists(programBin() + "/libtessaly.so")
                                    ? programBin() + "/libtessaly.so"
                                    : buildDir() + "/tests/gui-standin/libtessaly.so";
    if (!fileExists(infoEngine) || !fileExists(tessaly)) {
        GTEST_SKIP() << "the shell's stand-in libraries are not built";
    }
    TempDir dir;
    // The libraries are copied under the names the program looks for, into a folder that then
    // serves as the program folder. The skin is merely linked.
    fs::copy_file(infoEngine, dir.file("libmorvane.so"));
    fs::copy_file(tessaly, dir.file("libtessaly.so"));
    fs::create_directory_symlink(programBin() + "/SKIN0", dir.file("SKIN0"));
    // Has to come before EngineBinding, so that the engine is looked for in the prepared folder.
    plovex::OverrideProgramFolder(dir.path());
    ASSERT_TRUE(plovex::EngineBinding());
    plovex::CreateForms();
    // Comes after CreateForms, because the new dialog is entered in the shell's set of forms, as
    // the check on frmConvert shows.
    TfrmConvert* dialog = kavelo::convert::CreateConversionDialog();
    plovex::ShellForms& forms = plovex::Forms();
    EXPECT_EQ(forms.frmConvert, dialog);
    forms.Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(forms.Form1));

    forms.Form1->openConversionDialog(plovex::ConversionMode::AviToDvd);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_FALSE(forms.Form1->isVisible());
    // The new folder holds no stored TV standard, so the title shows PAL.
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("AVI to DVD \u00B7 PAL"));
    const QRect main = forms.Form1->geometry();
    EXPECT_EQ(dialog->pos(),
              QPoint(main.x() + main.width() / 2 - 160, main.y() + main.height() / 2 - 60));
    ASSERT_TRUE(DialogHarness::waitFor([&] { return forms.frmPreview->isVisible(); }, 5000));
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get below it, then 5
    // for the gap. A preview at y = 100 and 240 high has its bottom at 339 and the dialog at 345.
    EXPECT_EQ(forms.frmPreview->frameGeometry().bottom() + 1 + 5, dialog->y());

    const std::string clip = dir.file("holiday.avi");
    writeFile(clip, std::string(4321, 'x'));
    auto* input = dialog->findChild<QLineEdit*>("Edit_InputFile");
    QTest::keyClicks(input, QString::fromStdString(clip));
    QString caption, text;
    // Scheduled before the click, because the click does not return until the information dialog
    // is closed. The timer fires in that dialog's event loop, copies the contents while they are
    // shown and presses OK; without it the test would hang.
    QTimer::singleShot(300, [&] {
        plovex::TInfoDlg* info = forms.InfoDlg;
        caption = info->windowTitle();
        text = info->Memo1->toPlainText();
        QTest::mouseClick(info->OKBtn, Qt::LeftButton);
    });
    QWidget* infoButton = dialog->findChild<QWidget*>("btnInfo");
    QTest::mouseMove(infoButton);
    QTest::mouseClick(infoButton, Qt::LeftButton);
    EXPECT_EQ(caption, "File Information");
    EXPECT_TRUE(text.startsWith("Notice:\n")) << text.toStdString();
    // The name and size come from the file made above, while the container and picture size come
    // from the engine's answer, as the file holds nothing but x characters.
    EXPECT_TRUE(text.contains(
        "File Name: holiday.avi\n\nFile Size: 4321\n\nContainer: AVI\nVideo: 64 x 48"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString(14, '-') + "  " + plovex::config::kSupportEmail + "  "))
        << text.toStdString();

    QWidget* close = dialog->findChild<QWidget*>("TransparentButton1");
    QTest::mouseMove(close);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(DialogHarness::waitFor([&] { return forms.Form1->isVisible(); }, 5000));
    EXPECT_FALSE(dialog->isVisible());
    // Done while `dir` is still in scope, so the forms go before the folder they were loaded from
    // is removed.
    plovex::DestroyForms();
}

}  // namespace
}  // namespace kavelo::test
