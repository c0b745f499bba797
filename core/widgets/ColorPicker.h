// The colour drop-down button and its palette: 40 standard colours, 16 custom colours shared by every
// colour button of the process and kept in the user's registry ("SoftWare\<RegKey>", "ColorA".."ColorP",
// six hexadecimal digits), an automatic colour and the colour dialog.
#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <functional>

class QButtonGroup;
class QColorDialog;
class TColorBtn;

// The class library's colour value, 0x00BBGGRR.
using TColor = quint32;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clGray = 0x808080;
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

// The standard palette, 5 rows of 8.
extern const std::array<TColor, 40> kStandardColors;

// The process-wide custom colours.
std::array<TColor, 16>& CustomColors();
// Each value read as hexadecimal; a missing or unreadable value is white, all are white without the key.
void LoadCustomColors(const QString& regKey);
// Creates the key when missing; fails silently (logged).
void SaveCustomColors(const QString& regKey);
// Opens the colour dialog (full, custom colours in step with CustomColors()) on a colour; true on OK.
bool ExecuteColorDialog(TColor& color);

// A colour face: a flat speed button that shows its colour.
class TColBtn : public QToolButton {
    Q_OBJECT
public:
    explicit TColBtn(QWidget* parent = nullptr);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int Tag = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TColor color_ = clBlack;
};

class TColorPicker : public QFrame {
    Q_OBJECT
public:
    TColorPicker(QWidget* parent, bool isAuto, TColor autoColor, bool flat, const QString& autoCaption,
                 const QString& otherCaption);

    TColBtn* AutoBtn;
    TColBtn* OtherColBtn;
    std::array<TColBtn*, 40> ColBtns;
    std::array<TColBtn*, 16> CustColBtns;
    QToolButton* OtherBtn;
    QFrame* FSeparator;
    TColor DDSelColor = clBlack;
    bool AutoClicked() const { return autoClicked_; }
    bool DDIsAuto() const { return isAuto_; }
    TColor DDAutoColor() const { return autoColor_; }

    // Presses the button that shows the colour: a standard one, else a custom one, else OtherColBtn
    // takes the colour.
    void PressColor(TColor color);

    // Set while the colour dialog is open.
    bool OtherOk = false;
    // A colour button was clicked.
    std::function<void()> OnPicked;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TColBtn* AddColorButton(int x, int y, TColor color, int tag);
    void Clicked(TColBtn* button);
    void EditCustomColor(TColBtn* button);
    void OtherColor();

    QButtonGroup* group_;
    bool isAuto_;
    TColor autoColor_;
    bool autoClicked_ = false;
};

// The palette's window: no border, in front; Enter takes the colour, Esc closes without a choice;
// it closes when it loses the focus, unless the colour dialog is open.
class TColPickDlg : public QWidget {
    Q_OBJECT
public:
    explicit TColPickDlg(TColorBtn* sender);
    TColorPicker* ColPick;
    TColor SelectedColor = clBlack;
    bool CloseOk = false;
    // Remembers the colour button and shows the window.
    void Drop(TColorBtn* sender);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPointer<TColorBtn> SendCtrl;
};

enum TGlyphType { gtForeground, gtBackground, gtLines, gtCustom };

class TColorBtn : public QWidget {
    Q_OBJECT
public:
    explicit TColorBtn(QWidget* parent = nullptr);

    TColor ActiveColor() const { return activeColor_; }
    void SetActiveColor(TColor color);
    TColor TargetColor = clBlack;
    TColor AutomaticColor = clBlack;
    bool IsAutomatic = true;
    bool DropDownFlat = true;
    bool Flat() const { return flat_; }
    void SetFlat(bool flat);
    int DDArrowWidth() const { return arrowWidth_; }
    // At least 7.
    void SetDDArrowWidth(int width);
    TGlyphType GlyphType() const { return glyphType_; }
    void SetGlyphType(TGlyphType type);
    // A picture of square images side by side; the face shows the first. Switches to gtCustom.
    void SetGlyph(const QPixmap& glyph);
    QString AutoBtnCaption = QStringLiteral("Automatyczny");
    QString OtherBtnCaption = QString::fromUtf8("&Więcej kolorów...");
    QString RegKey() const { return regKey_; }
    // An empty key stores "Velt".
    void SetRegKey(const QString& key);
    bool AutoClicked = false;

    std::function<void()> OnClick;
    std::function<void()> BeforeDropDown;

    TColBtn* Btn1;
    QToolButton* Btn2;

    // The arrow's click: opens the palette at the face's lower left corner; answers the window, which
    // frees itself when closed.
    TColPickDlg* DropDown();
    // The palette's choice (called by the palette when it closes with a colour).
    void ColorChosen(TColor color, bool autoClicked);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Arrange();

    TColor activeColor_ = clBlack;
    bool flat_ = false;
    int arrowWidth_ = 12;
    TGlyphType glyphType_ = gtForeground;
    QString regKey_ = QStringLiteral("Velt");
};
