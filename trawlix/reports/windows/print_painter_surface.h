#pragma once
// A print surface that paints with QPainter on a paint device: a printer, a PDF writer or a
// picture. Twips are turned into the device's dots by its resolution; fonts are measured on the
// device itself, so the layout matches what comes out.

#include "trawlix/reports/core/print_surface.h"

#include <QFont>

#include <functional>
#include <memory>

class QPainter;
class QPaintDevice;

namespace trawlix {

class PainterPrintSurface : public PrintSurface {
public:
    struct Device {
        QPaintDevice *device = nullptr;
        int widthTwips = 0;  // printable area
        int heightTwips = 0;
        // Starts the next page of the device; false when it cannot.
        std::function<bool()> newPage;
        // Called once after the painter of a document that drew something has ended; raises
        // PrintError when the document cannot be completed.
        std::function<void()> finish;
    };

    explicit PainterPrintSurface(Device device);
    ~PainterPrintSurface() override;

    int scaleWidth() const override { return device_.widthTwips; }
    int scaleHeight() const override { return device_.heightTwips; }
    void setFont(const PrintFont &font) override;
    int textWidth(const QString &text) override;
    int textHeight(const QString &text) override;
    void drawText(int x, int y, const QString &text) override;
    void drawLine(int x1, int y1, int x2, int y2, int penWidth) override;
    void newPage() override;
    void endDoc() override;

private:
    QPainter &painter();
    double dots(int twips, bool vertical) const;
    int twips(double dots, bool vertical) const;

    Device device_;
    QFont font_;
    std::unique_ptr<QPainter> painter_;
    bool breakPending_ = false;
    bool ended_ = false;
};

// The Qt font for a printed font: the named family, or a serif face of the same metrics when
// that family is not installed.
QFont printFont(const PrintFont &font);

} // namespace trawlix
