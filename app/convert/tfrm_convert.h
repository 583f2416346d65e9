// TfrmConvert: the small skinned dialog in which every conversion happens.
// It drives the engine's MPEG job, its transcoder or libtessaly.so, shows the
// progress, keeps the preview window above itself and reports the outcome.
#pragma once
#include <QDialog>
#include <QImage>
#include <QRegion>
#include <QTimer>
#include <cstdint>

#include "controls/image_list.h"
#include "convert_links.h"
#include "convert_modes.h"
#include "progress_rules.h"
#include "tessaly_api.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;

namespace plovex {
class TTransparentButton;
}

class TfrmConvert : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConvert(kavelo::convert::ConvertLinks links, QWidget* parent = nullptr);
    ~TfrmConvert() override;

    // Sets the mode's number, MOV switch, title, filters and default extension.
    void setMode(plovex::ConversionMode mode);
    // Sets the mode and shows the dialog modally (opening sequence included).
    void openMode(plovex::ConversionMode mode);

    kavelo::convert::ConvertState convertState() const { return ConvertState.load(); }
    int convertMode() const { return ConvertMode; }
    bool movMode() const { return MovMode; }

    // The callbacks handed to the back ends; both run on the back end's thread.
    static bool OnEngineProgress(int32_t percent, int32_t dialog);
    static void OnMovProgress(uint32_t ignored, const MovNotice* notice);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void createComponents();
    void FormShow();
    void Timer1Timer();
    void btnOpenClick();
    void btnSaveClick();
    void Edit_InputFileChange();
    void btnInfoClick();
    void btnConvertMouseDown();
    void btnConvertClick();
    void CheckBox1Click(bool checked);
    void TransparentButton1Click();
    void CloseDialog();
    void closingStep();
    void finishClose();

    bool startMovConversion();
    bool startEngineConversion();
    void stopConversion();
    void showConverting();
    void showIdle();
    void showEnded(const QString& word);  // "Stopped" or "Failed", the bar at 0
    bool filesReady();
    void keepOnScreen();
    void moveWithPreview(QPoint shift);
    void applyEngineEvent(kavelo::convert::EngineEvent event, int percent);
    void applyMovEvent(kavelo::convert::MovEvent event);
    void showPercent(int percent);
    void setConvertGlyphs(plovex::TImageList* list);
    void setInfoEnabled(bool enabled);
    void placePreview();
    void setBand(int half);
    void rememberFolder(const QString& input);
    int tvStandard() const;
    bool discImage() const;  // "Disc Image" is checked

    kavelo::convert::ConvertLinks links_;
    MorvaneEngine* Engine = nullptr;
    Tessaly* MovConverter = nullptr;
    kavelo::convert::SharedState ConvertState{kavelo::convert::ConvertState::Idle};
    int ConvertMode = 0;
    bool MovMode = false;
    QPoint dragOrigin;
    bool dragging = false;
    QRegion ShapeRegion;
    int RevealHalf = 0;
    std::vector<int> closingHalves_;
    bool closing_ = false;

    QImage picture_;
    QLabel* Image1 = nullptr;
    QLabel* Label_Title = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QLabel* Label3 = nullptr;
    plovex::TTransparentButton* TransparentButton1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit_InputFile = nullptr;
    QToolButton* btnOpen = nullptr;
    plovex::TTransparentButton* btnInfo = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit_OutputFile = nullptr;
    QToolButton* btnSave = nullptr;
    plovex::TTransparentButton* btnConvert = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* Label_Percent = nullptr;
    plovex::TImageList ImageList1, ImageList2, ImageList_Convert, ImageList_Cancel;
    QTimer Timer1;
    QTimer closingTimer_;
    QString inputFilter_, outputFilter_, defaultExtension_;
};
