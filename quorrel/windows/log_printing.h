#pragma once
// Printing the results window's text: line after line, wrapped to the page, page after page, in
// the window's font, with 2 cm margins and the page number at the bottom right. Each line is laid
// out on its own and only for the page it lands on, so a log of any length prints whole and the
// memory used does not grow with the number of pages (a text document laid out as one piece
// keeps its positions in fixed point, which overflows a few thousand pages in).

#include <functional>

class QFont;
class QPagedPaintDevice;
class QTextDocument;

namespace quorrel {

struct PrintedText {
    bool ok = false; // every line drawn and the device finished without an error
    int pages = 0;   // pages put on the device
};

// Prints the lines of text on device (only the pages of the device's page ranges, when it has
// any). A trailing empty line is not printed. stop is asked before each page; when it answers
// true the print ends there, not ok. Not ok either when the device cannot be painted on, a page
// cannot be started, the painter fails to finish or no page was printed.
PrintedText printText(const QTextDocument &text, const QFont &font, QPagedPaintDevice &device,
                      const std::function<bool()> &stop = {});

} // namespace quorrel
