/*
 * Prints the lines of a text document on a paged device, wrapping each block to the width of a
 * body inside 2 cm margins and writing the page number below the body. printText lays out each
 * block with one QTextLayout and asks PagePrinter for a place for each wrapped line. PagePrinter
 * turns the pages, asks the stop function before each one, and counts pages outside the device's
 * page ranges without putting them on the device. The result gives the number of pages put and
 * whether printing ended without failure.
 */
#include "quorrel/windows/log_printing.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace quorrel {

namespace {

// One page after another on the device: the body rectangle to write in, the page number below it.
class PagePrinter {
public:
    PagePrinter(QPainter &painter, QPagedPaintDevice &device, const std::function<bool()> &stop)
        : painter_(painter), device_(device), stop_(stop), ranges_(device.pageRanges())
    {
        const QRectF page(0, 0, device.width(), device.height());
        // 2 cm in device dots: 2 / 2.54 inches times the dots per inch, about 236 at 300 dpi.
        const qreal marginX = 2 / 2.54 * device.logicalDpiX();
        const qreal marginY = 2 / 2.54 * device.logicalDpiY();
        body_ = page.adjusted(marginX, marginY, -marginX, -marginY);
        if (body_.width() < page.width() / 4 || body_.height() < page.height() / 4)
            body_ = page; // margins that leave almost nothing: the whole page
        // The ascent puts the number's top just under the body, and 5 / 72 inch more leaves a gap
        // of 5 points.
        numberBaseline_ = body_.bottom() + painter.fontMetrics().ascent() + 5 * device.logicalDpiY() / 72.0;
    }

    const QRectF &body() const { return body_; }
    bool failed() const { return failed_; }
    int pagesPut() const { return pagesPut_; }

    // Room for a line of height h at the current position, on a fresh page when needed; answers
    // where to draw it, or false when the print must end.
    bool place(qreal h, qreal &y)
    {
        // A new page comes before the first line and when the line would pass the bottom. A line
        // taller than the whole body still goes on a fresh page, because y_ is then at the top, so
        // pages never turn without end.
        if (page_ == 0 || (y_ + h > body_.bottom() && y_ > body_.top())) {
            if (!nextPage())
                return false;
        }
        y = y_;
        y_ += h;
        return true;
    }

    // Whether lines of the current page are drawn (it is in the page ranges).
    bool drawing() const { return drawing_; }

private:
    bool nextPage()
    {
        // Stopping is only checked here, so a stopped print ends at a page boundary and counts as
        // failed.
        if (stop_ && stop_())
            return fail();
        ++page_;
        y_ = body_.top();
        // Every page is numbered, including pages outside the ranges, so the numbers match the
        // whole text. An empty range list prints every page.
        drawing_ = ranges_.isEmpty() || ranges_.contains(page_);
        if (!drawing_)
            return true;
        // The painter began on the first page, so only later pages need newPage.
        if (pagesPut_ > 0 && !device_.newPage())
            return fail();
        ++pagesPut_;
        const QString number = QString::number(page_);
        painter_.drawText(QPointF(body_.right() - painter_.fontMetrics().horizontalAdvance(number), numberBaseline_),
                          number);
        return true;
    }

    bool fail()
    {
        failed_ = true;
        return false;
    }

    QPainter &painter_;
    QPagedPaintDevice &device_;
    const std::function<bool()> &stop_;
    const QPageRanges ranges_;
    QRectF body_;
    qreal numberBaseline_ = 0;
    qreal y_ = 0;
    int page_ = 0;
    int pagesPut_ = 0;
    bool drawing_ = false;
    bool failed_ = false;
};

} // namespace

PrintedText printText(const QTextDocument &text, const QFont &font, QPagedPaintDevice &device,
                      const std::function<bool()> &stop)
{
    PrintedText printed;
    QPainter painter;
    if (!painter.begin(&device))
        return printed;
    // The font is resolved for the device's resolution so that the line widths and heights
    // measured here match what is drawn.
    const QFont deviceFont(font, &device);
    painter.setFont(deviceFont);
    PagePrinter pages(painter, device, stop);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const qreal emptyLineHeight = QFontMetricsF(deviceFont, &device).height();

    QTextLayout layout;
    layout.setFont(deviceFont);
    layout.setTextOption(option);
    bool going = true;
    for (QTextBlock block = text.begin(); going && block.isValid(); block = block.next()) {
        const QString line = block.text();
        // A last block that is empty, as in text ending with a line break, adds no blank line and
        // so cannot start an extra page.
        if (line.isEmpty() && !block.next().isValid())
            break;
        layout.setText(line);
        layout.beginLayout();
        for (QTextLine piece = layout.createLine(); piece.isValid(); piece = layout.createLine()) {
            piece.setLineWidth(pages.body().width());
            // Positions are dummies; only each line's height is used, and PagePrinter supplies
            // where it is drawn.
            piece.setPosition(QPointF(0, 0));
        }
        layout.endLayout();
        // A block that lays out to no line still takes one line's height, so blank lines keep
        // their space.
        if (layout.lineCount() == 0) {
            qreal y = 0;
            going = pages.place(emptyLineHeight, y);
        }
        for (int i = 0; going && i < layout.lineCount(); ++i) {
            const QTextLine piece = layout.lineAt(i);
            qreal y = 0;
            going = pages.place(piece.height() > 0 ? piece.height() : emptyLineHeight, y);
            if (going && pages.drawing())
                piece.draw(&painter, QPointF(pages.body().left(), y));
        }
    }
    const bool finished = painter.end();
    printed.pages = pages.pagesPut();
    // A print whose ranges select no page has put nothing and counts as not done.
    printed.ok = finished && !pages.failed() && printed.pages > 0;
    return printed;
}

} // namespace quorrel
