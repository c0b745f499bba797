// The numeric edit: shows a number with a decimal comma and accepts a comma or a point.
#pragma once

#include <QLineEdit>
#include <QPalette>
#include <functional>

// The edit's text for a value: fixed with `precision` decimals, or the general form for a negative
// precision; the first decimal point is always shown as ",".
QString ValEditText(double value, int precision);

class TValEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TValEdit(QWidget* parent = nullptr);

    // The text's number (a comma or a point); NaN while the text is no finite number ("inf", "nan",
    // "1e400", letters, nothing), so that a caller's range check refuses it.
    double Value() const;
    // Whether the text is a finite number. An edit whose text is not is shown as invalid.
    bool IsValid() const;
    void SetValue(double value);
    int Precision() const { return fPrecision; }
    // Stores it, then writes Value again from a valid text (0 into an empty one).
    void SetPrecision(int precision);
    // Value rounded to the nearest integer, halves to even; 0 while the text is no number.
    long long RoundValue() const;

    // Run when the edit loses the focus; by default it rewrites a valid text in the edit's format (an
    // invalid one stays as typed). A window that sets its own handler replaces that reformatting.
    std::function<void()> OnExit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    int fPrecision = -1;

private:
    // Rewrites the text in the edit's format when it holds a number.
    void Reformat();
    void ShowValidity();

    QPalette validPalette_;
};
