#pragma once
// The surface a printed report is laid out on: a page of a printer, a PDF file, a picture, or a
// recording for tests. Every position and size is in twips (1440 to the inch), measured from the
// top left of the page's printable area. A text is placed by the top left of its line box.
//
// A surface stands for one print document. Nothing is sent anywhere before the first drawing
// call; newPage() only takes effect when something is drawn after it, so a document that ends
// right after a page break has no empty last page. endDoc() finishes the document; a surface
// ended once ignores further calls.
//
// Failures raise PrintError with a number and a text, which the callers show in their boxes.

#include <QString>

#include <string>

namespace trawlix {

struct PrintFont {
    QString name = QStringLiteral("Times New Roman");
    int size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

struct PrintError {
    int number = 0;
    std::string text;
};

// The number and text of a failure that the device does not describe further.
inline constexpr int PrinterErrorNumber = 482;
inline constexpr const char *PrinterErrorText = "Printer error";

class PrintSurface {
public:
    virtual ~PrintSurface() = default;

    // The printable area of a page.
    virtual int scaleWidth() const = 0;
    virtual int scaleHeight() const = 0;

    virtual void setFont(const PrintFont &font) = 0;
    // Width and height of one line of text in the current font.
    virtual int textWidth(const QString &text) = 0;
    virtual int textHeight(const QString &text) = 0;

    virtual void drawText(int x, int y, const QString &text) = 0;
    // A straight line; penWidth in twips.
    virtual void drawLine(int x1, int y1, int x2, int y2, int penWidth) = 0;
    virtual void newPage() = 0;
    virtual void endDoc() = 0;
};

} // namespace trawlix
