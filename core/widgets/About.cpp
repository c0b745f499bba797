#include "core/widgets/About.h"

#include "core/widgets/RUrllabel.h"
#include "core/widgets/TarnwellApplication.h"
#include "core/widgets/VtLang.h"
#include "platform/ui/DialogService.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

TAboutBox::TAboutBox() : ui::Form(nullptr, QStringLiteral("AboutBox"), QStringLiteral("TAboutBox"))
{
    setWindowTitle(QStringLiteral("O programie..."));
    Panel1 = Add(new QFrame(this), QStringLiteral("Panel1"), QStringLiteral("TPanel"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Panel1->setMidLineWidth(1);
    ProductName = Add(new QLabel(Panel1), QStringLiteral("ProductName"), QStringLiteral("TLabel"));
    ProductName->setAlignment(Qt::AlignCenter);
    ProductName->setTextFormat(Qt::PlainText);
    QFont big = ProductName->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    ProductName->setFont(big);
    ProductName->setGeometry(8, 24, 355, 40);
    RUrllabel1 = Add(new TRUrllabel(Panel1), QStringLiteral("RUrllabel1"), QStringLiteral("TRUrllabel"));
    RUrllabel1->UrlType = TUrlType::Custom;
    RUrllabel1->setAlignment(Qt::AlignCenter);
    RUrllabel1->setGeometry(8, 100, 355, 20);
    InfoBox = Add(new QPlainTextEdit(Panel1), QStringLiteral("InfoBox"), QStringLiteral("TMemo"));
    InfoBox->setReadOnly(true);
    InfoBox->setFrameShape(QFrame::NoFrame);
    InfoBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    InfoBox->setGeometry(8, 160, 355, 95);
    InfoBox->hide();
    OKButton = Add(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("OKButton"), QStringLiteral("TButton"));
    OKButton->setDefault(true);
    ui::SetModalResult(OKButton, ui::mrOk);
    SetInfoBoxVisible(false);
}

bool TAboutBox::InfoBoxVisible() const
{
    return !InfoBox->isHidden();
}

void TAboutBox::SetInfoBoxVisible(bool visible)
{
    InfoBox->setVisible(visible);
    const int grow = visible ? 100 : 0;
    setFixedSize(387, 223 + grow);
    Panel1->setGeometry(8, 8, 371, 163 + grow);
    OKButton->setGeometry(156, 182 + grow, 75, 25);
}

void TAboutBox::showEvent(QShowEvent* event)
{
    ui::Form::showEvent(event); // applies the language file
    setWindowTitle(TranslateMsg(QStringLiteral("About"), QStringLiteral("O programie...")));
    ProductName->setText(AppIdentity().AppNameVer());
    const QString web = MakerWebAddress();
    RUrllabel1->setText(web);
    RUrllabel1->SetURL(web);
}
