/*
 * Turns numbers into edit text with a decimal comma and back, and colours the edit while its text
 * is no finite number. Each text change runs ShowValidity; Enter and loss of focus rewrite a valid
 * text through SetValue.
 */
#include "core/widgets/VeltValEdit.h"

#include "core/_Funkcje.h"

#include <QKeyEvent>
#include <QLocale>
#include <QPalette>
#include <cmath>
#include <limits>

QString ValEditText(double value, int precision)
{
    QString text;
    if (precision < 0) {
        const QString point = QLocale().decimalPoint();
        text = FloatToDisplayGeneral(value, point.isEmpty() ? QLatin1Char('.') : point[0]);
    } else {
        text = FloatToDisplayFixed(value, precision, QLatin1Char('.'));
    }
    // The general form may already carry the locale's comma, in which case nothing is replaced;
    // 12.5 with precision 2 goes from "12.50" to "12,50".
    const int dot = int(text.indexOf(QLatin1Char('.')));
    if (dot >= 0)
        text[dot] = QLatin1Char(',');
    return text;
}

TValEdit::TValEdit(QWidget* parent) : QLineEdit(parent)
{
    OnExit = [this] { Reformat(); };
    connect(this, &QLineEdit::textChanged, this, [this] { ShowValidity(); });
    ShowValidity();
}

double TValEdit::Value() const
{
    double value = 0;
    return TextToFiniteFloat(text(), value) ? value : std::numeric_limits<double>::quiet_NaN();
}

bool TValEdit::IsValid() const
{
    double value = 0;
    return TextToFiniteFloat(text(), value);
}

void TValEdit::Reformat()
{
    if (IsValid())
        SetValue(Value());
}

void TValEdit::ShowValidity()
{
    const bool valid = IsValid();
    // The "invalid" property remembers the state shown. Without this return a second invalid text
    // would store the red palette as the valid one.
    if (property("invalid").toBool() == !valid)
        return;
    setProperty("invalid", !valid);
    if (valid) {
        setPalette(validPalette_); // an empty palette: the inherited one again
        return;
    }
    // Only a palette set on this edit itself is kept; an inherited one is stored as empty.
    validPalette_ = testAttribute(Qt::WA_SetPalette) ? palette() : QPalette();
    QPalette p = palette();
    p.setColor(QPalette::Base, QColor(255, 210, 210));
    p.setColor(QPalette::Text, QColor(160, 0, 0));
    setPalette(p);
}

void TValEdit::SetValue(double value)
{
    setText(ValEditText(value, fPrecision));
}

void TValEdit::SetPrecision(int precision)
{
    fPrecision = precision;
    if (text().isEmpty())
        SetValue(0); // a new edit's text
    else
        Reformat();
}

long long TValEdit::RoundValue() const
{
    const double v = std::nearbyint(Value());
    // The limit lies just below the largest long long, about 9.22e18, so the cast cannot overflow;
    // NaN also gives 0.
    return std::isfinite(v) && std::fabs(v) < 9.2e18 ? static_cast<long long>(v) : 0;
}

void TValEdit::keyPressEvent(QKeyEvent* event)
{
    // Reformatting comes first, so that handlers of returnPressed see the final text.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        Reformat();
    QLineEdit::keyPressEvent(event);
}

void TValEdit::focusOutEvent(QFocusEvent* event)
{
    if (OnExit)
        OnExit();
    QLineEdit::focusOutEvent(event);
}
