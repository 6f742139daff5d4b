/*
 * Paints a report on a Qt paint device using twips, converting them to dots by the device's
 * logical resolution and measuring text with font metrics of that same device. The QPainter begins
 * on the first drawing call. A break asked for by newPage is only carried out when the next
 * drawing call comes, so a break after the last line adds no blank page. endDoc ends the painter
 * and calls the device's finish hook; after that, any drawing or newPage throws PrintError.
 */
#include "trawlix/reports/windows/print_painter_surface.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace trawlix {

QFont printFont(const PrintFont &font)
{
    QFont result(font.name);
    result.setStyleHint(QFont::Serif);
    // Qt tries these families in order, so the named face is used when it is installed and the two
    // serif faces are used otherwise.
    result.setFamilies({font.name, QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
    result.setPointSize(font.size);
    result.setBold(font.bold);
    result.setItalic(font.italic);
    result.setUnderline(font.underline);
    // With kerning off, a word's measured width does not depend on the pairs of letters in it.
    result.setKerning(false);
    return result;
}

PainterPrintSurface::PainterPrintSurface(Device device) : device_(std::move(device))
{
    font_ = printFont(PrintFont());
}

PainterPrintSurface::~PainterPrintSurface()
{
    if (painter_ && painter_->isActive())
        painter_->end();
}

double PainterPrintSurface::dots(int twips, bool vertical) const
{
    const int dpi = vertical ? device_.device->logicalDpiY() : device_.device->logicalDpiX();
    // At 600 dpi, 1440 twips (one inch) gives 600 dots, and 720 twips gives 300.
    return twips * dpi / 1440.0;
}

int PainterPrintSurface::twips(double dots, bool vertical) const
{
    const int dpi = vertical ? device_.device->logicalDpiY() : device_.device->logicalDpiX();
    // This rounds to the nearest twip: 300.4 dots at 600 dpi is 720.96, which gives 721.
    return static_cast<int>(std::lround(dots * 1440.0 / dpi));
}

QPainter &PainterPrintSurface::painter()
{
    if (ended_)
        throw PrintError{PrinterErrorNumber, PrinterErrorText};
    // The painter begins here, on the first drawing call, so a document in which nothing is drawn
    // never opens the device.
    if (!painter_) {
        painter_ = std::make_unique<QPainter>();
        if (!painter_->begin(device_.device))
            throw PrintError{PrinterErrorNumber, PrinterErrorText};
        painter_->setRenderHint(QPainter::Antialiasing);
        painter_->setRenderHint(QPainter::TextAntialiasing);
    } else if (breakPending_) {
        if (!device_.newPage || !device_.newPage())
            throw PrintError{PrinterErrorNumber, PrinterErrorText};
    }
    breakPending_ = false;
    return *painter_;
}

void PainterPrintSurface::setFont(const PrintFont &font)
{
    font_ = printFont(font);
}

int PainterPrintSurface::textWidth(const QString &text)
{
    return twips(QFontMetricsF(font_, device_.device).horizontalAdvance(text), false);
}

int PainterPrintSurface::textHeight(const QString &)
{
    return twips(QFontMetricsF(font_, device_.device).height(), true);
}

void PainterPrintSurface::drawText(int x, int y, const QString &text)
{
    QPainter &p = painter();
    p.setFont(font_);
    p.setPen(Qt::black);
    const double ascent = QFontMetricsF(font_, device_.device).ascent();
    // y is the top of the text, but QPainter draws from the baseline, so the font's ascent is
    // added.
    p.drawText(QPointF(dots(x, false), dots(y, true) + ascent), text);
}

void PainterPrintSurface::drawLine(int x1, int y1, int x2, int y2, int penWidth)
{
    QPainter &p = painter();
    p.setPen(QPen(Qt::black, dots(penWidth, false)));
    p.drawLine(QPointF(dots(x1, false), dots(y1, true)), QPointF(dots(x2, false), dots(y2, true)));
}

void PainterPrintSurface::newPage()
{
    if (ended_)
        throw PrintError{PrinterErrorNumber, PrinterErrorText};
    // Before anything is drawn there is no page to leave, so a newPage at that point is dropped.
    if (painter_)
        breakPending_ = true;
}

void PainterPrintSurface::endDoc()
{
    if (ended_)
        return;
    ended_ = true;
    if (!painter_)
        return; // nothing was drawn: there is no document
    if (!painter_->end())
        throw PrintError{PrinterErrorNumber, PrinterErrorText};
    // finish runs only after the painter has ended cleanly; a failed end throws before finish is
    // reached.
    if (device_.finish)
        device_.finish();
}

} // namespace trawlix
