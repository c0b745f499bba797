// The windows of the detection: the window that counts the ticks while the preferred platforms are
// tried, the platform choice, and the window that says that no CAD runs.
#pragma once

#include "platform/ui/Component.h"

#include <QString>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;
class TRUrllabel;

namespace hookplane {
class DetectionTicks;
}

class THookplanedetectFrm : public ui::Form {
    Q_OBJECT
public:
    explicit THookplanedetectFrm(hookplane::DetectionTicks& ticks, QWidget* parent = nullptr);

    QLabel* Label1;
    QProgressBar* glProgress1;
    QPushButton* BitBtn1;
    QTimer* Timer1;

    void Timer1Timer();
    void BitBtn1Click();
    // Takes the window out of the topmost band while a box of the link is up, and back.
    void SetTopMost(bool on);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Break();
    hookplane::DetectionTicks& ticks_;
    bool inTick_ = false;
    bool breakPending_ = false;
};

class THookplaneselectFrm : public ui::Form {
    Q_OBJECT
public:
    explicit THookplaneselectFrm(QWidget* parent = nullptr);

    QListWidget* ListBox1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    void FormShow();
    void ListBox1Click();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;
};

class THookplanerunerrFrm : public ui::Form {
    Q_OBJECT
public:
    explicit THookplanerunerrFrm(QWidget* parent = nullptr);

    QLabel* Label1;
    TRUrllabel* UrllabelSupport;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    // Set when the user asked for the settings.
    bool rslt = false;

    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent* event) override;
};

// The maker's support pages.
QString SupportPage(const QString& languageName);
