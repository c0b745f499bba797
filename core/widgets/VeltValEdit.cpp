#include "core/widgets/VeltValEdit.h"

#include "core/_Funkcje.h"

#include <QKeyEvent>
#include <QLocale>
#include <cmath>

QString ValEditText(double value, int precision)
{
    QString text;
    if (precision < 0) {
        const QString point = QLocale().decimalPoint();
        text = FloatToDisplayGeneral(value, point.isEmpty() ? QLatin1Char('.') : point[0]);
    } else {
        text = FloatToDisplayFixed(value, precision, QLatin1Char('.'));
    }
    const int dot = int(text.indexOf(QLatin1Char('.')));
    if (dot >= 0)
        text[dot] = QLatin1Char(',');
    return text;
}

TValEdit::TValEdit(QWidget* parent) : QLineEdit(parent)
{
    OnExit = [this] { SetValue(Value()); };
}

double TValEdit::Value() const
{
    return TextToFloat(text());
}

void TValEdit::SetValue(double value)
{
    setText(ValEditText(value, fPrecision));
}

void TValEdit::SetPrecision(int precision)
{
    fPrecision = precision;
    SetValue(Value());
}

long long TValEdit::RoundValue() const
{
    const double v = std::nearbyint(Value());
    return std::isfinite(v) && std::fabs(v) < 9.2e18 ? static_cast<long long>(v) : 0;
}

void TValEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        SetValue(Value());
    QLineEdit::keyPressEvent(event);
}

void TValEdit::focusOutEvent(QFocusEvent* event)
{
    if (OnExit)
        OnExit();
    QLineEdit::focusOutEvent(event);
}
