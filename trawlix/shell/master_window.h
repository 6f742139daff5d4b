#pragma once
// The progress window: the URL under test, the step in hand, the state of the test, the elapsed
// run time and the eight run counts. It has no input; its writers go through ProgressView.
//
// The layout is given in twips (1440 to the inch) and turned into pixels with the screen's
// logical resolution, so the boxes keep their proportions to the text.

#include "trawlix/engine/progress_view.h"

#include <QLocale>
#include <QWidget>

#include <functional>
#include <vector>

class QFrame;
class QLabel;

namespace trawlix {

// The elapsed run time as the window shows it: hours and minutes read as a time of day in the
// locale's short time format. From 24 hours on, the hours keep counting ("26:05"), since no time
// of day fits.
QString elapsedTimeText(int hours, int minutes, const QLocale &locale);

class Master : public QWidget, public ProgressView {
    Q_OBJECT

public:
    // The elapsed time follows `locale`'s short time format.
    explicit Master(QWidget *parent = nullptr, const QLocale &locale = QLocale());

    void ShowProgressCounts(const ProgressCounts &counts, int hours, int minutes) override;

    void setService(const std::string &text) override;
    void setHost(const std::string &text) override;
    void setHostIP(const std::string &text) override;
    void setPort(const std::string &text) override;
    void setURL(const std::string &text) override;
    void setOperation(const std::string &text) override;
    void setOperationBold(bool bold) override;
    void toggleOperationBold() override;
    void setTimer(int seconds) override;
    void setRetry(int count) override;
    void setDocProc(const std::string &text) override;
    void setBytesCount(int64_t count) override;
    void clearBytesCount() override;
    void setStatus(const std::string &text) override;
    void setLeft(int32_t count) override;
    void setCaption(const std::string &text) override;
    void repaintNow() override;

    // Writes the eight counts only (no retries, no elapsed time).
    void showCounts(const ProgressCounts &counts);
    // Puts every label, the caption and the operation's weight back as on a fresh window, so a
    // test opened next shows nothing of the one before.
    void reset();

    // How a write opens the closed window. By default it shows itself maximised; a main window
    // that holds it as a child replaces this to show the child.
    void setOpenHandler(std::function<void()> handler) { openHandler_ = std::move(handler); }
    // Asked when a close is requested; answering false keeps the window open (the guard tells
    // the user why, e.g. while a test runs).
    void setCloseGuard(std::function<bool()> guard) { closeGuard_ = std::move(guard); }

    // The minimum size in twips.
    static constexpr int minimumWidthTwips = 8100;
    static constexpr int minimumHeightTwips = 5115;

signals:
    // The window has closed; the main window returns to its no-test state.
    void closed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Placed {
        QWidget *widget;
        int left, top, width, height; // twips, within the parent
    };

    QLabel *addBox(QFrame *frame, const char *name, int left, int top, int width, int height);
    QLabel *addCaption(QFrame *frame, const QString &text, int left, int top, int width,
                       int height);
    Placed &placed(QWidget *widget);
    void place(const Placed &item);
    void writeLabel(QLabel *label, const QString &text);
    void ensureOpen();
    void loadLayout();
    void resizeLayout();

    QLocale locale_;
    std::function<void()> openHandler_;
    std::function<bool()> closeGuard_;
    std::vector<Placed> items_;
    std::vector<QLabel *> written_; // since the last repaintNow()

    QFrame *frame1_, *frame2_, *frame3_;
    QLabel *service_, *host_, *hostIP_, *port_, *url_;
    QLabel *serviceCaption_, *hostCaption_, *hostIPCaption_, *portCaption_;
    QLabel *operation_, *timer_, *retry_, *docProc_, *bytesCount_, *elapsedTime_, *status_;
    QLabel *counts_[8];        // screen order: Left, Checked, Unique, Skipped, Good, ...
    QLabel *countCaptions_[8];
};

} // namespace trawlix
