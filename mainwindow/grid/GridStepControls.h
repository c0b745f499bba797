#pragma once

#include <QString>
#include <initializer_list>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QVBoxLayout;

// Radio buttons of the captions in box, laid out in layout, ids 0, 1, ...; the one of id chosen is checked.
QButtonGroup* RadioItems(QGroupBox* box, QVBoxLayout* layout, std::initializer_list<const char*> captions, int chosen = 0);

// The editable list of map scales, 1:100 to 1:20000, showing 1000.
void FillMapScales(QComboBox* box);
