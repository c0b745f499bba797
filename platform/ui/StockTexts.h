// The stock texts of the message dialogs (kind captions and button captions), in English until replaced.
// A replacement holds for the rest of the run.
#pragma once

#include <QString>
#include <QStringList>

namespace ui {

// The seventeen stock texts in their English form, captions of the four dialog kinds first.
QStringList StockTextNames();

// The current text for an English stock text (the English text itself when never replaced).
QString StockText(const QString& english);

// Points one stock text at a replacement; answers false for a text that is not a stock text.
bool SetStockText(const QString& english, const QString& replacement);

// Back to English (for tests).
void ResetStockTexts();

} // namespace ui
