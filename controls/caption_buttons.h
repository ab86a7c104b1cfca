#pragma once
// The 13 x 13 caption buttons of the docking bars and the auto-hide float window, and the caption
// band both draw: #0A246A with white text and glyphs while active, outlined in #808080 with black
// text otherwise; the title 4 pixels in and 2 down, shortened to the band width - 30. GUI thread.

#include <QFont>
#include <QPainter>
#include <QRect>
#include <QString>

class CMyButton
{
public:
    static constexpr int kSize = 13;
    virtual ~CMyButton() = default;
    virtual QRect GetRect() const { return QRect(x, y, kSize, kSize); }
    // Nothing while neither pressed nor hot; a sunken edge while pressed, a raised one while hot.
    virtual void Draw(QPainter &painter, bool active) const;

    int pressed = 0;
    int hot = 0;
    int x = 0;
    int y = 0;
};

// The close glyph: a cross drawn with lines in place of the symbol font's "r".
class CCloseButton : public CMyButton
{
public:
    void Draw(QPainter &painter, bool active) const override;
};

// The pin: lying (pointing left) while not pinned, standing while pinned (state 1).
class CStudButton : public CMyButton
{
public:
    void Draw(QPainter &painter, bool active) const override;
    int m_bPinned = 0;
};

namespace controls {

constexpr int kCaptionBandHeight = 16;
constexpr int kCaptionButtonRoom = 30;
constexpr unsigned kCaptionActive = 0x0A246A;
constexpr unsigned kFrameGrey = 0x808080;
constexpr unsigned kStripBackground = 0xF7F3E9;

// "Tahoma" at 8.5 points, substituted where it is missing.
QFont CaptionFont();
// The title as drawn in a caption band of the given width.
QString CaptionTitle(const QString &title, int bandWidth, const QFont &font);
// True when a window of this width has room for the caption buttons beside the full title.
bool CaptionHasButtons(const QString &title, int windowWidth, const QFont &font);
// Places the close button at (band right - 15, band top) and the pin at (band right - 32, band
// top).
void PlaceCaptionButtons(const QRect &band, CMyButton &close, CMyButton &pin);
// Paints the band with its title and the buttons given (none for a null pointer).
void DrawCaptionBand(QPainter &painter, const QRect &band, const QString &title, bool active,
                     const QFont &font, const CMyButton *close, const CMyButton *pin);

} // namespace controls
