// The numeric edit: shows a number with a decimal comma and accepts a comma or a point.
#pragma once

#include <QLineEdit>
#include <functional>

// The edit's text for a value: fixed with `precision` decimals, or the general form for a negative
// precision; the first decimal point is always shown as ",".
QString ValEditText(double value, int precision);

class TValEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TValEdit(QWidget* parent = nullptr);

    // TextToFloat of the text: a comma or a point, 0 for no number.
    double Value() const;
    void SetValue(double value);
    int Precision() const { return fPrecision; }
    // Stores it, then writes Value again from the current text.
    void SetPrecision(int precision);
    // Value rounded to the nearest integer, halves to even.
    long long RoundValue() const;

    // Run when the edit loses the focus; by default it rewrites the text in the edit's format. A window
    // that sets its own handler replaces that reformatting.
    std::function<void()> OnExit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    int fPrecision = -1;
};
