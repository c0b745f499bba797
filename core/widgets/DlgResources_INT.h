// The stock texts of the message dialogs in Polish, Italian, French or German.
#pragma once

#include <QString>

// "PL", "IT", "FR" and "DE" (exactly so) replace the stock dialog texts for the rest of the run;
// every other code keeps the English ones.
void TranslateStockDialogs(const QString& languageCode);

// Points one stock text at the replacement for the rest of the run.
void PatchResourceString(const QString& stockText, const QString& replacement);
