#pragma once
// A print surface that draws nothing and keeps every call, with a simple fixed-pitch measure,
// so tests can check where each text, rule and page break lands. It can be told to fail at a
// given call to exercise the error paths.

#include "trawlix/reports/core/printed_report.h"
#include "trawlix/reports/core/print_surface.h"

#include <memory>
#include <vector>

namespace trawlix {

struct PrintOp {
    enum Kind { Text, Line, NewPage, EndDoc } kind = Text;
    int x = 0;
    int y = 0;
    int x2 = 0;
    int y2 = 0;
    QString text;
    PrintFont font; // for Text
    int page = 0;   // 0-based page the call drew on
};

class RecordingPrintSurface : public PrintSurface {
public:
    // A page's printable area; the default is a letter page less quarter-inch margins.
    RecordingPrintSurface(int width = 11520, int height = 15120) : width_(width), height_(height) {}

    // Measures: each character is size * 10 twips wide; a line is size * 24 twips high.
    static int charWidth(int size) { return size * 10; }
    static int lineHeight(int size) { return size * 24; }

    int scaleWidth() const override { return width_; }
    int scaleHeight() const override { return height_; }
    void setFont(const PrintFont &font) override { font_ = font; }
    int textWidth(const QString &text) override;
    int textHeight(const QString &text) override;
    void drawText(int x, int y, const QString &text) override;
    void drawLine(int x1, int y1, int x2, int y2, int penWidth) override;
    void newPage() override;
    void endDoc() override;

    // The drawing call number n (from 1, counting texts, lines, page breaks and the end) fails.
    void failAtCall(int n) { failAt_ = n; }

    const std::vector<PrintOp> &ops() const { return ops_; }
    // The texts in drawing order, one entry per drawText.
    std::vector<PrintOp> texts() const;
    // Pages that received a drawing (a page break at the very end adds none).
    int pagesDrawn() const;
    bool ended() const { return ended_; }

private:
    void step();

    int width_;
    int height_;
    PrintFont font_;
    std::vector<PrintOp> ops_;
    int page_ = 0;
    bool breakPending_ = false;
    bool ended_ = false;
    int calls_ = 0;
    int failAt_ = 0;
};

// Opens recording surfaces and keeps them, in order, for the test to inspect.
class RecordingPrintTarget : public PrintTarget {
public:
    std::unique_ptr<PrintSurface> openDocument(const std::string &reportTitle) override;

    int width = 11520;
    int height = 15120;
    bool failToOpen = false;
    int failAtCall = 0; // passed to every surface opened
    // Every document opened, kept after the report has let go of it.
    std::vector<std::shared_ptr<RecordingPrintSurface>> documents;
    std::vector<std::string> titles;
};

} // namespace trawlix
