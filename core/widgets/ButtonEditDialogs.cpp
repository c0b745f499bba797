#include "core/widgets/ButtonEditDialogs.h"

#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

void TButtonEditSaveDialog::SetButtonEnabled(bool enabled)
{
    buttonEnabled_ = enabled;
    if (button_)
        button_->setEnabled(enabled);
}

void TButtonEditSaveDialog::DialogShow(QFileDialog& dialog)
{
    panel_ = new QFrame(&dialog);
    panel_->setObjectName(QStringLiteral("BottomPanel"));
    panel_->setFrameShape(QFrame::NoFrame);
    auto* row = new QHBoxLayout(panel_);
    row->setContentsMargins(2, 2, 2, 2);
    button_ = new QPushButton(ButtonCaption, panel_);
    button_->setObjectName(QStringLiteral("BottomButton"));
    button_->setAutoDefault(false);
    button_->setEnabled(buttonEnabled_);
    if (ButtonWidth > 0)
        button_->setFixedWidth(ButtonWidth);
    edit_ = new QLineEdit(EditText, panel_);
    edit_->setObjectName(QStringLiteral("BottomEdit"));
    edit_->setVisible(EditVisible);
    row->addWidget(button_);
    row->addWidget(edit_, 1);
    if (!EditVisible)
        row->addStretch(1);
    QObject::connect(button_, &QPushButton::clicked, panel_, [this] {
        if (OnButtonClick)
            OnButtonClick(this);
    });
    QObject::connect(edit_, &QLineEdit::textChanged, panel_, [this](const QString& text) { EditText = text; });
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(panel_, grid->rowCount(), 0, 1, grid->columnCount());
    else if (dialog.layout())
        dialog.layout()->addWidget(panel_);
}

void TButtonEditSaveDialog::DialogClose(QFileDialog&)
{
    if (edit_)
        EditText = edit_->text();
}
