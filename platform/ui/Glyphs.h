// Glyphs of buttons: pictures of the freedesktop icon theme by their standard names, Qt's standard
// icons where the theme has none, and the caption where neither has a fitting picture.
#pragma once

#include <QIcon>
#include <QStyle>

class QAbstractButton;

namespace ui {

// The theme the glyphs come from: the desktop's, with the Tango theme (Debian package
// "tango-icon-theme") behind it and in its place when there is no desktop theme.
void UseIconTheme();

// The glyph of a standard name; without it Qt's standard icon (SP_CustomBase: none), else a null icon.
QIcon Glyph(const char* themeName, QStyle::StandardPixmap fallback = QStyle::SP_CustomBase);

// Gives a button its glyph; a button without one shows the caption instead.
void SetGlyph(QAbstractButton* button, const char* themeName, QStyle::StandardPixmap fallback, const QString& caption);

} // namespace ui
