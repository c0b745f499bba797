// The CAD link's four windows pictured as a person first sees them: the settings, the detection, the
// platform choice and the window telling that no CAD runs.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// Saves each window through `save` (the window and the picture's name) once it is shown and laid out;
// answers whether every picture was made and no window shows a cut text or texts over each other.
bool SaveLinkWindowPictures(const std::function<bool(QWidget*, const QString&)>& save);
