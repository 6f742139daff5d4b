#pragma once
// Window layouts are given in twips (1440 to the inch); this turns them into pixels with the
// widget's logical resolution, so boxes keep their proportions to the text, and a widget's size
// in pixels back into twips for layouts that follow the window's size.

#include <QRect>
#include <QWidget>

#include <cmath>

namespace trawlix {

class Twips {
public:
    explicit Twips(const QWidget *widget)
        : dpiX_(widget->logicalDpiX()), dpiY_(widget->logicalDpiY())
    {
    }
    int x(double twips) const { return int(std::lround(twips * dpiX_ / 1440.0)); }
    int y(double twips) const { return int(std::lround(twips * dpiY_ / 1440.0)); }
    QRect rect(double left, double top, double width, double height) const
    {
        return QRect(x(left), y(top), x(width), y(height));
    }
    double fromX(int pixels) const { return pixels * 1440.0 / dpiX_; }
    double fromY(int pixels) const { return pixels * 1440.0 / dpiY_; }

private:
    int dpiX_, dpiY_;
};

// Rounds a computed place or size to a whole twip, halves to even, as the design's layouts
// were rounded.
inline int roundTwips(double value)
{
    return int(std::nearbyint(value));
}

} // namespace trawlix
