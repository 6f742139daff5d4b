#pragma once
// Window layouts are given in twips (1440 to the inch); this turns them into pixels with the
// widget's logical resolution, so boxes keep their proportions to the text.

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

private:
    int dpiX_, dpiY_;
};

} // namespace trawlix
