// Number and text helpers: the tolerant number reader, rounding and fixed formatting, replacing,
// bracket-aware searching and splitting, the tokenizer, padding. Positions in texts are 1-based.
#pragma once

#include <QString>
#include <QStringList>
#include <span>

// --- Numbers ---

// Reads the number in a text typed by a user or found in a text file: "." and "," both serve as the
// decimal separator (the first one found; later commas are dropped), characters other than digits,
// separators, "-", "E" and "e" are dropped, a leading exponent letter goes. Never fails: a text
// without a number gives 0, an unreadable tail is ignored, an overflow gives an infinity.
double TextToFloat(const QString& text);
// The checked form for numbers that must be numbers (coordinates, sizes): the text, blanks around it
// allowed, is one number as people type it (optional sign, digits with one "." or ",", an optional
// exponent) and its value is finite. Answers false for "nan", "inf", "abc", "1e999" and the like;
// the value is then untouched.
bool TextToFiniteFloat(const QString& text, double& value);
// Every "," made "." and the text read as the last step of TextToFloat reads it.
double TextToFloatDot(const QString& text);

// The value rounded to a multiple of 10^digit (digit -2 rounds to hundredths), halves to even.
// Throws std::invalid_argument("Invalid argument") for a digit outside -20..20.
double RoundToDigits(double value, int digit);

// File-number texts: a "." before exactly `decimals` decimals, never "-0.00", the same in every locale.
// FloatToTextFixed rounds the value's 18 significant digits half away from zero (0.125 -> "0.13");
// FloatToTextRounded first rounds halves to even by RoundToDigits (0.125 -> "0.12") and throws as it does.
QString FloatToTextFixed(double value, int decimals);
QString FloatToTextRounded(double value, int decimals);

// Numbers shown to people as the class library formats them, with the given decimal separator and no
// thousands separators. Fixed: the value's 15 significant digits rounded half away from zero at the last
// decimal ("2.675" with 2 decimals gives 2.68), values of 1e15 and more in exponent form ("1E16").
// General: up to 15 significant digits, exponent form for very large and very small values ("1E-5").
QString FloatToDisplayFixed(double value, int decimals, QChar decimalPoint);
QString FloatToDisplayGeneral(double value, QChar decimalPoint);

double DaysToSeconds(double days);
int BoolToInt(bool value);

// --- Texts ---

// Replaces every occurrence of find (case-sensitive); an empty find changes nothing. Without quote
// awareness a match that a replacement forms with its neighbours is replaced as well ("ab" by "b"
// in "aab" gives "b"); a replacement that contains find is still replaced once ("a" by "aa" in "aaa"
// gives "aaaaaa"). Quote-aware: nothing between double quotes is replaced.
void ReplaceTextEx(QString& text, const QString& find, const QString& replacement, bool quoteAware);
void ReplaceAll(QString& text, const QString& find, const QString& replacement);

// Position of the first occurrence of sub at round-bracket depth 0; 0 when none.
int PosOutsideBrackets(const QString& sub, const QString& text);
// The parts before and after the first separator at depth 0; false (outputs untouched) when none.
bool SplitOutsideBrackets(const QString& text, const QString& separator, QString& left, QString& right);
// Splits at every separator (at depth 0 only when bracket-aware) and at line breaks; a break or a
// separator at the very end adds no empty item. An empty text gives an empty list.
QStringList SplitToList(const QString& text, const QString& separator, bool bracketAware);

// Tokenizer flags (only the low byte counts).
enum TokenFlags {
    tfBlankIsChar = 1,      // the blank is an ordinary character
    tfHighSeparates = 2,    // every code above 124 ("}" on, letters with diacritics too) separates
    tfEmptyTokens = 4,      // two separators in a row, or one at the start, give an empty token
    tfSplitInQuotes = 8,    // separators separate inside double quotes too
};
// Splits the text into the slots tokens[0..count-1]; without flags the separators are the codes
// 0..30, "|" and the blank, and double quotes group (they are dropped). At most maxIndex + 1 tokens: the rest of the
// text is then ignored. The list is grown to maxIndex + 1 slots when smaller; slots at and above
// count may keep texts of an earlier call.
void Tokenize(const QString& text, int flags, int maxIndex, QStringList& tokens, int& count);
// The n-th token (from 1) of at most 1001; empty when n is below 1 or above the count.
QString NthToken(const QString& text, int flags, int n);
// The number of tokens, at most 1001.
int CountTokens(const QString& text, int flags);

// Characters that a file format cannot hold as they are, each written as a code such as "%%%034".
struct TextEscape {
    QLatin1StringView written;
    QChar ch;
};
// Every character of the table replaced by its code, in table order; and back.
QString EscapeText(QString text, std::span<const TextEscape> table);
QString UnescapeText(QString text, std::span<const TextEscape> table);

// Removes every blank (code 32); other white space stays.
void RemoveSpaces(QString& text);
// Pads with blanks to |width|: behind for a positive width, in front for a negative one.
QString PadText(const QString& text, int width);
// The last character as a text; empty for an empty text.
QString LastChar(const QString& text);
