/*
 * Builds the controls for a grid's step and kind: radio buttons whose ids stand for the choice,
 * and an editable scale list.
 */
#include "mainwindow/grid/GridStepControls.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

QButtonGroup* RadioItems(QGroupBox* box, QVBoxLayout* layout, std::initializer_list<const char*> captions, int chosen)
{
    auto* group = new QButtonGroup(box);
    int id = 0;
    for (const char* caption : captions) {
        auto* b = new QRadioButton(QString::fromUtf8(caption), box);
        group->addButton(b, id++);
        layout->addWidget(b);
    }
    // chosen must be the id of a given caption, since button() returns null for others; with two
    // captions only 0 and 1 are valid.
    group->button(chosen)->setChecked(true);
    return group;
}

void FillMapScales(QComboBox* box)
{
    box->setEditable(true);
    box->addItems({QStringLiteral("100"), QStringLiteral("250"), QStringLiteral("500"), QStringLiteral("1000"),
                   QStringLiteral("2000"), QStringLiteral("5000"), QStringLiteral("10000"), QStringLiteral("20000")});
    box->setEditText(QStringLiteral("1000"));
}
