/*
 * Records each drawing call of a report as a PrintOp instead of drawing, and measures text with a
 * fixed pitch taken from the current font's size. Texts, lines, page breaks and the end share one
 * call counter, and the call whose number matches failAt_ throws PrintError. A page break is only
 * recorded; the page number moves on when the next text or line is drawn. RecordingPrintTarget
 * hands out wrappers around shared recordings, so the test still holds each one after the report
 * drops its surface.
 */
#include "trawlix/reports/core/print_recording_surface.h"

namespace trawlix {

void RecordingPrintSurface::step()
{
    // The check runs before the pending break is applied and before the caller records anything,
    // so a failing call leaves no op and no page advance.
    ++calls_;
    if (failAt_ != 0 && calls_ == failAt_)
        throw PrintError{PrinterErrorNumber, PrinterErrorText};
    // Applying the break here rather than in newPage means a break with nothing drawn after it
    // never starts a page.
    if (breakPending_) {
        breakPending_ = false;
        ++page_;
    }
}

int RecordingPrintSurface::textWidth(const QString &text)
{
    // Counts UTF-16 code units, so "Page 1" at size 8 is 6 × 80 = 480 twips.
    return static_cast<int>(text.size()) * charWidth(font_.size);
}

int RecordingPrintSurface::textHeight(const QString &)
{
    return lineHeight(font_.size);
}

void RecordingPrintSurface::drawText(int x, int y, const QString &text)
{
    step();
    PrintOp op;
    op.kind = PrintOp::Text;
    op.x = x;
    op.y = y;
    op.text = text;
    op.font = font_;
    op.page = page_;
    ops_.push_back(op);
}

void RecordingPrintSurface::drawLine(int x1, int y1, int x2, int y2, int)
{
    step();
    PrintOp op;
    op.kind = PrintOp::Line;
    op.x = x1;
    op.y = y1;
    op.x2 = x2;
    op.y2 = y2;
    op.page = page_;
    ops_.push_back(op);
}

void RecordingPrintSurface::newPage()
{
    ++calls_;
    if (failAt_ != 0 && calls_ == failAt_)
        throw PrintError{PrinterErrorNumber, PrinterErrorText};
    PrintOp op;
    op.kind = PrintOp::NewPage;
    // The break is recorded on the page it ends.
    op.page = page_;
    ops_.push_back(op);
    breakPending_ = true;
}

void RecordingPrintSurface::endDoc()
{
    // A repeat call is not counted and records nothing.
    if (ended_)
        return;
    ++calls_;
    ended_ = true;
    // The op is recorded before the failure check, so a failing end still shows an EndDoc op and
    // ended() is true.
    PrintOp op;
    op.kind = PrintOp::EndDoc;
    op.page = page_;
    ops_.push_back(op);
    if (failAt_ != 0 && calls_ == failAt_)
        throw PrintError{PrinterErrorNumber, PrinterErrorText};
}

std::vector<PrintOp> RecordingPrintSurface::texts() const
{
    std::vector<PrintOp> result;
    for (const PrintOp &op : ops_) {
        if (op.kind == PrintOp::Text)
            result.push_back(op);
    }
    return result;
}

int RecordingPrintSurface::pagesDrawn() const
{
    int pages = 0;
    for (const PrintOp &op : ops_) {
        // Only texts and lines count; a NewPage or EndDoc after the last drawing never raises
        // page_, so a trailing break adds no page.
        if ((op.kind == PrintOp::Text || op.kind == PrintOp::Line) && op.page + 1 > pages)
            pages = op.page + 1;
    }
    return pages;
}

namespace {

// Hands the calls on to a recording the target keeps.
class SharedSurface : public PrintSurface {
public:
    explicit SharedSurface(std::shared_ptr<RecordingPrintSurface> inner) : inner_(std::move(inner)) {}
    int scaleWidth() const override { return inner_->scaleWidth(); }
    int scaleHeight() const override { return inner_->scaleHeight(); }
    void setFont(const PrintFont &font) override { inner_->setFont(font); }
    int textWidth(const QString &text) override { return inner_->textWidth(text); }
    int textHeight(const QString &text) override { return inner_->textHeight(text); }
    void drawText(int x, int y, const QString &text) override { inner_->drawText(x, y, text); }
    void drawLine(int x1, int y1, int x2, int y2, int pen) override
    {
        inner_->drawLine(x1, y1, x2, y2, pen);
    }
    void newPage() override { inner_->newPage(); }
    void endDoc() override { inner_->endDoc(); }

private:
    std::shared_ptr<RecordingPrintSurface> inner_;
};

} // namespace

std::unique_ptr<PrintSurface> RecordingPrintTarget::openDocument(const std::string &reportTitle)
{
    // Throws before anything is kept, so documents and titles hold only successful opens, in step
    // with each other.
    if (failToOpen)
        throw PrintError{PrinterErrorNumber, PrinterErrorText};
    auto surface = std::make_shared<RecordingPrintSurface>(width, height);
    // failAtCall is read at each open; changing it later leaves surfaces already opened alone.
    surface->failAtCall(failAtCall);
    documents.push_back(surface);
    titles.push_back(reportTitle);
    return std::make_unique<SharedSurface>(surface);
}

} // namespace trawlix
