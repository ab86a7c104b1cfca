#pragma once
// The status panes' font: the default interface font at a pixel height and weight.

#include <QFont>
#include <QFontDatabase>

namespace controls {

inline QFont PaneFont(int pixelHeight, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelHeight);
    font.setWeight(weight);
    return font;
}

} // namespace controls
