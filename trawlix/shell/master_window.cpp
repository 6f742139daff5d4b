/*
 * Builds the progress window as three raised frames of captioned boxes and keeps its layout in
 * twips. Every frame, box and caption is recorded with its twip rectangle in items_; place turns
 * one record into pixels, loadLayout spaces the count row once, and resizeLayout recomputes the
 * frames' tops, widths and centring on each resize. Each writer goes through writeLabel, which
 * opens a hidden window and remembers the label so that repaintNow repaints only what changed.
 * reset clears everything for the next test.
 */
#include "trawlix/shell/master_window.h"

#include "trawlix/platform/display_text.h"
#include "trawlix/platform/program_info.h"
#include "trawlix/shell/twips.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QTime>

#include <algorithm>

namespace trawlix {

namespace {

// Shown in the phase box on a new or reset window.
const QString docProcIdle = QStringLiteral("No Document in Process");

// Frame sizes at design, in twips.
constexpr int frameWidth = 7815;
// These three heights plus 375 are the vertical space resizeLayout subtracts before dividing the
// rest into gaps.
constexpr int frame1Height = 1575;
constexpr int frame2Height = 1635;
constexpr int frame3Height = 1155;
constexpr int frame1Left = 120;

// Count boxes: all the same size, in one row.
constexpr int countWidth = 765;
// Captions run from countCaptionTop down to countTop, so each is 180 twips high and sits directly
// on its box.
constexpr int countHeight = 375;
constexpr int countTop = 540;
constexpr int countCaptionTop = 360;

// The group of the four URL parts in the first frame, centred as one.
constexpr int urlPartsGroupWidth = 6735;

// Copies `base` and changes only the text colour, plus the background when one is given; a null
// background keeps the base's Window colour.
QPalette colours(const QPalette &base, const QColor &text, const QColor *background = nullptr)
{
    QPalette p = base;
    p.setColor(QPalette::WindowText, text);
    if (background)
        p.setColor(QPalette::Window, *background);
    return p;
}

} // namespace

// QTime is valid only for hours 0 to 23 and minutes 0 to 59, so only those values get the locale's
// format. For example, 26 and 5 give "26:05". Any other invalid pair, such as 1 and 75, falls
// through to the bare numbers "1:75".
QString elapsedTimeText(int hours, int minutes, const QLocale &locale)
{
    const QTime time(hours, minutes);
    if (time.isValid())
        return locale.toString(time, QLocale::ShortFormat);
    if (hours >= 24 && minutes >= 0 && minutes < 60)
        return QStringLiteral("%1:%2").arg(hours).arg(minutes, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(hours).arg(minutes);
}

Master::Master(QWidget *parent, const QLocale &locale) : QWidget(parent), locale_(locale)
{
    setObjectName(QStringLiteral("Master"));
    setWindowTitle(QString::fromLatin1(ProgramTitle));
    // The boxes are sized for 8-point text.
    QFont small = font();
    // The frames are made at frame1Left and top 0; resizeLayout later gives them their tops.
    small.setPointSizeF(8.25);
    setFont(small);

    auto makeFrame = [this](const char *name, int height) {
        auto *frame = new QFrame(this);
        frame->setObjectName(QLatin1String(name));
        frame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
        items_.push_back({frame, frame1Left, 0, frameWidth, height});
        return frame;
    };
    frame1_ = makeFrame("SSFrame1", frame1Height);
    frame2_ = makeFrame("SSFrame2", frame2Height);
    frame3_ = makeFrame("SSFrame3", frame3Height);

    const QColor white(Qt::white);

    // The URL under test.
    serviceCaption_ = addCaption(frame1_, tr("Service"), 600, 180, 795, 240);
    // The lefts given here for the four URL parts are replaced by resizeLayout, which centres the
    // four as one group.
    service_ = addBox(frame1_, "lblService", 600, 420, 795, 375);
    hostCaption_ = addCaption(frame1_, tr("Host"), 1800, 180, 2475, 240);
    host_ = addBox(frame1_, "lblHost", 1800, 420, 2475, 375);
    hostIPCaption_ = addCaption(frame1_, tr("Host IP"), 4680, 180, 1395, 240);
    hostIP_ = addBox(frame1_, "lblHostIP", 4680, 420, 1395, 375);
    portCaption_ = addCaption(frame1_, tr("Port"), 6420, 180, 915, 240);
    port_ = addBox(frame1_, "lblPort", 6420, 420, 915, 375);
    addCaption(frame1_, tr("URL"), 120, 960, 405, 375);
    url_ = addBox(frame1_, "lblURL", 540, 960, 7155, 375);

    // The step in hand.
    const QPalette red = colours(palette(), Qt::red);
    addCaption(frame2_, tr("Current Operation"), 420, 180, 4935, 240);
    operation_ = addBox(frame2_, "lblOperation", 420, 420, 4935, 375);
    operation_->setPalette(red);
    addCaption(frame2_, tr("Timer"), 5640, 180, 735, 240);
    // The narrower box is centred under its caption: 5640 + 735/2 and 5760 + 495/2 both give
    // 6007.5. Retries below works the same way around 6967.5.
    timer_ = addBox(frame2_, "lblTimer", 5760, 420, 495, 375);
    timer_->setPalette(red);
    addCaption(frame2_, tr("Retries"), 6600, 180, 735, 240);
    retry_ = addBox(frame2_, "lblRetry", 6720, 420, 495, 375);
    retry_->setPalette(red);
    // Starts further left than the design's 300 so that the longest phase text fits beside
    // the byte count; it ends where the design has it.
    docProc_ = addBox(frame2_, "lblDocProc", 45, 1080, 2940, 255);
    docProc_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    docProc_->setFrameStyle(QFrame::NoFrame);
    docProc_->setAutoFillBackground(false);
    docProc_->setText(docProcIdle);
    bytesCount_ = addBox(frame2_, "lblBytesCount", 3000, 1020, 1170, 375);
    QLabel *elapsedCaption = addCaption(frame2_, tr("Elapsed Time"), 4215, 990, 675, 435);
    elapsedCaption->setWordWrap(true);
    elapsedCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    elapsedTime_ = addBox(frame2_, "lblElapsedTime", 4920, 1020, 750, 375);
    elapsedTime_->setPalette(red);
    QLabel *statusCaption = addCaption(frame2_, tr("Status"), 5700, 960, 570, 510);
    statusCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status_ = addBox(frame2_, "lblStatus", 6300, 960, 1125, 510);
    // Red bold text on white, wrapped over the box's two lines of height.
    status_->setPalette(colours(palette(), Qt::red, &white));
    status_->setWordWrap(true);
    QFont bold = status_->font();
    bold.setBold(true);
    status_->setFont(bold);

    // The counts, in screen order.
    static const char *const names[8] = {"lblLeft", "lblChecked", "lblUnique", "lblSkipped",
                                         "lblGood", "lblBroken",  "lblCant",   "lblWarn"};
    const QString captions[8] = {tr("Left"), tr("Checked"), tr("Unique"), tr("Skipped"),
                                 tr("Good"), tr("Broken"),  tr("Can't"),  tr("Warnings")};
    const QPalette blackOnWhite = colours(palette(), Qt::black, &white);
    // Each left is 0 only as a placeholder; loadLayout sets the real ones.
    for (int i = 0; i < 8; ++i) {
        countCaptions_[i] = addCaption(frame3_, captions[i], 0, countCaptionTop, countWidth,
                                       countTop - countCaptionTop);
        counts_[i] = addBox(frame3_, names[i], 0, countTop, countWidth, countHeight);
        counts_[i]->setPalette(blackOnWhite);
    }

    // Sizes are set before the first show and resizeLayout is called directly, so the frames have
    // their tops and widths before any resize event arrives.
    const Twips tw(this);
    setMinimumSize(tw.x(minimumWidthTwips), tw.y(minimumHeightTwips));
    loadLayout();
    resize(minimumSize());
    resizeLayout();
}

// Fills its background so the palette's Window colour shows. The record in items_ is what placed()
// later finds.
QLabel *Master::addBox(QFrame *frame, const char *name, int left, int top, int width,
                       int height)
{
    auto *label = new QLabel(frame);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAutoFillBackground(true);
    items_.push_back({label, left, top, width, height});
    return label;
}

// Bottom-aligned so the text rests on the box below it.
QLabel *Master::addCaption(QFrame *frame, const QString &text, int left, int top, int width,
                           int height)
{
    auto *label = new QLabel(text, frame);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    items_.push_back({label, left, top, width, height});
    return label;
}

// Linear search of items_. The widget must be one made by makeFrame, addBox or addCaption; any
// other widget reaches Q_UNREACHABLE, which is undefined behaviour.
Master::Placed &Master::placed(QWidget *widget)
{
    for (Placed &item : items_)
        if (item.widget == widget)
            return item;
    Q_UNREACHABLE();
}

// Converts to pixels on every call, using this window's current resolution.
void Master::place(const Placed &item)
{
    item.widget->setGeometry(Twips(this).rect(item.left, item.top, item.width, item.height));
}

// Spaces the eight count boxes evenly across their frame; the frame's width never changes, so
// this is done once.
void Master::loadLayout()
{
    // (7815 - 8 × 765) / 9 = 1695 / 9, about 188 twips. The boxes then start at 188, 1141, 2094
    // and so on, each 953 apart, with one gap left after the last.
    const int gap = roundTwips((frameWidth - 8.0 * countWidth) / 9.0);
    int left = gap;
    for (int i = 0; i < 8; ++i) {
        placed(counts_[i]).left = left;
        placed(countCaptions_[i]).left = left;
        left += countWidth + gap;
    }
    // Also places the frames at top 0; their real tops come from resizeLayout.
    for (const Placed &item : items_)
        place(item);
}

void Master::resizeLayout()
{
    const Twips tw(this);
    const double windowWidth = tw.fromX(width());
    const double windowHeight = tw.fromY(height());
    // At the minimum height of 5115, (5115 − 4740) / 4 gives about 94. One gap goes above each
    // frame.
    const int gap = roundTwips(
        (windowHeight - (frame1Height + frame2Height + frame3Height + 375)) / 4.0);

    // The moves below are made with updates off, so the window repaints once instead of once per
    // widget.
    setUpdatesEnabled(false);
    Placed &f1 = placed(frame1_);
    f1.top = gap;
    // At the minimum width of 8100 this gives 7815, the design's frame width.
    f1.width = roundTwips(windowWidth - 285);
    // At the minimum width, (7815 − 6735) / 2 = 540.
    const int groupLeft = roundTwips((f1.width - urlPartsGroupWidth) / 2.0);
    const int lefts[4] = {groupLeft, groupLeft + 1200, groupLeft + 1200 + 2880,
                          groupLeft + 1200 + 2880 + 1740};
    QLabel *const captions[4] = {serviceCaption_, hostCaption_, hostIPCaption_, portCaption_};
    QLabel *const boxes[4] = {service_, host_, hostIP_, port_};
    for (int i = 0; i < 4; ++i) {
        placed(captions[i]).left = lefts[i];
        placed(boxes[i]).left = lefts[i];
        place(placed(captions[i]));
        place(placed(boxes[i]));
    }
    // The URL box, and the label that is the box here, take the frame's width.
    placed(url_).width = f1.width - 780;
    place(placed(url_));
    place(f1);

    Placed &f2 = placed(frame2_);
    f2.top = f1.top + f1.height + gap;
    // The second frame keeps its design width, centred and moved 80 twips left. At 8100 wide, this
    // gives (8100 − 7815) / 2 − 80, about 63.
    f2.left = roundTwips((windowWidth - f2.width) / 2.0 - 80);
    place(f2);
    Placed &f3 = placed(frame3_);
    f3.top = f2.top + f2.height + gap;
    f3.left = f2.left;
    place(f3);
    setUpdatesEnabled(true);
}

// While the window or its parent is minimised, its size is too small to lay out, so the layout
// stays as it was until it is restored.
void Master::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isMinimized() || (parentWidget() && parentWidget()->isMinimized()))
        return;
    resizeLayout();
}

void Master::closeEvent(QCloseEvent *event)
{
    // With no guard set, every close is accepted.
    if (closeGuard_ && !closeGuard_()) {
        event->ignore();
        return;
    }
    event->accept();
    emit closed();
}

// Opens the window before any write when it is hidden: the handler if one is set, otherwise shown
// maximised.
void Master::ensureOpen()
{
    if (isVisible())
        return;
    if (openHandler_)
        openHandler_();
    else
        showMaximized();
}

// Each label is recorded once however often it is written, so repaintNow touches it once.
void Master::writeLabel(QLabel *label, const QString &text)
{
    ensureOpen();
    label->setText(text);
    if (std::find(written_.begin(), written_.end(), label) == written_.end())
        written_.push_back(label);
}

void Master::showCounts(const ProgressCounts &counts)
{
    // Record order; Skipped stands fourth on screen but fifth here.
    writeLabel(counts_[0], QString::number(counts.Left));
    writeLabel(counts_[1], QString::number(counts.Checked));
    writeLabel(counts_[2], QString::number(counts.Unique));
    writeLabel(counts_[4], QString::number(counts.Good));
    writeLabel(counts_[3], QString::number(counts.Skipped));
    writeLabel(counts_[5], QString::number(counts.Broken));
    writeLabel(counts_[6], QString::number(counts.Cant));
    writeLabel(counts_[7], QString::number(counts.Warnings));
}

// Adds the retry total and the elapsed time to the eight counts.
void Master::ShowProgressCounts(const ProgressCounts &counts, int hours, int minutes)
{
    showCounts(counts);
    writeLabel(retry_, QString::number(counts.RetryTotal));
    writeLabel(elapsedTime_, elapsedTimeText(hours, minutes, locale_));
}

// Doesn't call ensureOpen, so a hidden window stays hidden. written_ is emptied because nothing
// written before the reset needs repainting.
void Master::reset()
{
    for (QLabel *label : {service_, host_, hostIP_, port_, url_, operation_, timer_, retry_,
                          bytesCount_, elapsedTime_, status_})
        label->clear();
    for (QLabel *label : counts_)
        label->clear();
    docProc_->setText(docProcIdle);
    QFont font = operation_->font();
    font.setBold(false);
    operation_->setFont(font);
    setWindowTitle(QString::fromLatin1(ProgramTitle));
    written_.clear();
}

// Each text setter converts its text through displayText before writing it.
void Master::setService(const std::string &text) { writeLabel(service_, displayText(text)); }
void Master::setHost(const std::string &text) { writeLabel(host_, displayText(text)); }
void Master::setHostIP(const std::string &text) { writeLabel(hostIP_, displayText(text)); }
void Master::setPort(const std::string &text) { writeLabel(port_, displayText(text)); }
void Master::setURL(const std::string &text) { writeLabel(url_, displayText(text)); }
void Master::setOperation(const std::string &text) { writeLabel(operation_, displayText(text)); }

// Opens the window but doesn't add the label to written_; only the font changes.
void Master::setOperationBold(bool bold)
{
    ensureOpen();
    QFont font = operation_->font();
    font.setBold(bold);
    operation_->setFont(font);
}

void Master::toggleOperationBold()
{
    setOperationBold(!operation_->font().bold());
}

void Master::setTimer(int seconds) { writeLabel(timer_, QString::number(seconds)); }
void Master::setRetry(int count) { writeLabel(retry_, QString::number(count)); }
void Master::setDocProc(const std::string &text) { writeLabel(docProc_, displayText(text)); }
void Master::setBytesCount(int64_t count) { writeLabel(bytesCount_, QString::number(count)); }
// Writing an empty text still records the box, so repaintNow shows it cleared.
void Master::clearBytesCount() { writeLabel(bytesCount_, QString()); }
void Master::setStatus(const std::string &text) { writeLabel(status_, displayText(text)); }
void Master::setLeft(int32_t count) { writeLabel(counts_[0], QString::number(count)); }

// Opens the window, like every other write, before setting the title.
void Master::setCaption(const std::string &text)
{
    ensureOpen();
    setWindowTitle(displayText(text));
}

// Only the labels written since the last call: writers in tight loops (the scanner, once per
// tag) must not pay for the whole window.
void Master::repaintNow()
{
    // While hidden, nothing is repainted, but the list is still emptied, so it can't keep growing
    // between calls.
    if (isVisible())
        for (QLabel *label : written_)
            label->repaint();
    written_.clear();
}

} // namespace trawlix
