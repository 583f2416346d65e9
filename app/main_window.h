// TForm1: the main window. A frameless window in the outline of its skin's
// face picture, with eleven skinned buttons and an owner-drawn popup menu.
#pragma once
#include <QPoint>
#include <QWidget>
#include <array>

#include "controls/image_list.h"
#include "conversion_mode.h"
#include "main_links.h"

class QAction;
class QLabel;
class QMenu;

namespace plovex {

class TBannerMenu;
class TMenuStyle;
class TTransparentButton;

inline constexpr int kButtonCount = 11;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(MainLinks links, QWidget* parent = nullptr);
    ~TForm1() override;

    const QString& SkinFolder() const { return skinFolder_; }
    int CurrentSkin() const { return currentSkin_; }
    TTransparentButton* Button_Ctrl(int n) const { return buttons_[n - 1]; }
    const TImageList& ImageList_Ctrl(int n) const { return imageLists_[n - 1]; }
    TBannerMenu* PopupMenu1() const { return popupMenu1_; }
    QMenu* pupSelectSkin() const { return pupSelectSkin_; }
    QLabel* Image1() const { return image1_; }

    void LoadSkin();
    void NextSkin();
    // Opens the conversion dialog in a mode.
    void openConversionDialog(ConversionMode mode);
    // The information of one file in the information dialog (File Info...).
    void ShowFileInformation(const QString& file);

public slots:
    void FileInfo1Click();
    void OpenHelp();
    void OpenHomePage();
    void pupAboutClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void CreateButtons();
    void CreatePopupMenu();
    void BuildSkinMenu();
    void SelectSkin(int n);
    bool PlaceButton(int number, int x, int y);
    QString ReadSetting(const QString& key, const QString& defaultValue) const;
    void WriteSetting(const QString& key, const QString& value) const;

    MainLinks links_;

    QString skinFolder_;
    int currentSkin_ = 0;
    QPoint dragOrigin_;
    bool dragging_ = false;
    QLabel* image1_ = nullptr;
    std::array<TTransparentButton*, kButtonCount> buttons_{};
    std::array<TImageList, kButtonCount> imageLists_;
    TMenuStyle* menuStyle_ = nullptr;
    TBannerMenu* popupMenu1_ = nullptr;
    QMenu* pupSelectSkin_ = nullptr;
};

}  // namespace plovex
