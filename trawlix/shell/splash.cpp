/*
 * Builds the frameless Trawlix splash and About window: fixed-size labels placed in twips, a
 * picture drawn in code at the size of its label, and an OK button that accepts the dialog.
 * paintEvent draws a raised edge because there is no window frame. The fixed height is switched
 * between two twip heights by useStartUpHeight and useFullHeight, and the constructor leaves it at
 * the full height.
 */
#include "trawlix/shell/splash.h"

#include "trawlix/engine/http_request.h"
#include "trawlix/shell/twips.h"

#include <QLabel>
#include <QPainter>
#include <qdrawutil.h>
#include <QPixmap>
#include <QPushButton>

namespace trawlix {

namespace {

// The picture: a globe of meridians and parallels with a trail of links across it.
QPixmap picture(const QSize &size)
{
    // The navy fill is the background outside the globe; every later stroke draws over it.
    QPixmap pixmap(size);
    pixmap.fill(QColor(0, 0, 128));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The globe is centred in the picture: its left at 20% plus a width of 60% leaves 20% on each
    // side, and its top at 10% plus a height of 80% leaves 10% above and below.
    const QRectF globe(size.width() * 0.2, size.height() * 0.1, size.width() * 0.6,
                       size.height() * 0.8);
    p.setPen(QPen(QColor(0, 200, 255), 1.5));
    p.setBrush(QColor(0, 64, 160));
    p.drawEllipse(globe);
    p.setBrush(Qt::NoBrush);
    // Each of the three passes draws one meridian and one parallel. For a globe 120 pixels wide
    // the meridian widths are 30, 60 and 90 pixels, and the parallels sit at one, two and three
    // quarters of its height, kept 4 pixels inside the outline.
    for (int i = 1; i < 4; ++i) {
        const double w = globe.width() * i / 4.0;
        p.drawEllipse(QRectF(globe.center().x() - w / 2, globe.top(), w, globe.height()));
        const double y = globe.top() + globe.height() * i / 4.0;
        p.drawLine(QPointF(globe.left() + 4, y), QPointF(globe.right() - 4, y));
    }
    p.setPen(QPen(QColor(255, 220, 0), 2.0));
    const QPointF trail[] = {{size.width() * 0.08, size.height() * 0.75},
                             {size.width() * 0.35, size.height() * 0.35},
                             {size.width() * 0.62, size.height() * 0.6},
                             {size.width() * 0.92, size.height() * 0.2}};
    // The yellow trail is drawn as one line through four fixed fractions of the picture size, so
    // it scales with the label; a dot of radius 3 is then put on each point.
    p.drawPolyline(trail, 4);
    p.setBrush(QColor(255, 220, 0));
    for (const QPointF &pt : trail)
        p.drawEllipse(pt, 3, 3);
    return pixmap;
}

QLabel *text(QWidget *parent, const QString &s, const QRect &r, int pointSize, bool bold,
             Qt::Alignment align = Qt::AlignHCenter | Qt::AlignVCenter)
{
    auto *label = new QLabel(s, parent);
    // Plain text stops any string from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setFamily(QStringLiteral("Sans Serif"));
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    label->setFont(f);
    label->setAlignment(align);
    label->setGeometry(r);
    return label;
}

} // namespace

// No title bar and so no minimise, maximise or close button: the window draws its own raised
// edge, and only its OK button (or Escape, for About) closes it.
Splash::Splash(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Splash"));
    setWindowTitle(QStringLiteral("Trawlix"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    QFont base = font();
    base.setPointSizeF(8.25);
    base.setBold(true);
    setFont(base);

    // Twips converts twip coordinates into pixels for this window, so the layout keeps its
    // proportions on any screen density.
    const Twips tw(this);
    text(this, QStringLiteral("Trawlix"), tw.rect(600, 120, 3360, 720), 26, true);
    text(this, QStringLiteral("TM"), tw.rect(3420, 180, 420, 240), 7, true,
         Qt::AlignLeft | Qt::AlignTop);
    text(this, QStringLiteral("Link Test"), tw.rect(240, 840, 4245, 600), 20, true);
    label10_ = text(this, QStringLiteral("Version ") + QString::fromLatin1(ProgramVersion),
                    tw.rect(240, 1500, 4245, 285), 9, true);
    label10_->setObjectName(QStringLiteral("Label10"));
    label3_ = text(this,
                   QStringLiteral("Trawlix checks all your Web links\n"
                                  "and reports the broken ones to you."),
                   tw.rect(240, 1860, 4245, 480), 8, true);
    label3_->setObjectName(QStringLiteral("Label3"));

    auto *image = new QLabel(this);
    const QRect pictureRect = tw.rect(1365, 2460, 1995, 1695);
    image->setGeometry(pictureRect);
    image->setPixmap(picture(pictureRect.size()));
    image->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The overlays are children of the picture label, so their rectangles are in that label's
    // pixels rather than in twips; they are switched to white so they read against the dark
    // picture.
    QLabel *overlay1 = text(image, QStringLiteral("Trawlix "), QRect(0, 4, pictureRect.width(), 20),
                            10, true);
    QLabel *overlay2 = text(image, QStringLiteral("A WWW helper"),
                            QRect(0, pictureRect.height() - 22, pictureRect.width(), 18), 8, true);
    for (QLabel *overlay : {overlay1, overlay2}) {
        QPalette white = overlay->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        overlay->setPalette(white);
    }

    text(this, QStringLiteral("by "), tw.rect(240, 4320, 4245, 240), 8, true);
    text(this, QStringLiteral("the Trawlix developers\nfor everyone who keeps a web site"),
         tw.rect(240, 4560, 4245, 480), 8, false);

    command1_ = new QPushButton(QStringLiteral("OK"), this);
    command1_->setObjectName(QStringLiteral("Command1"));
    command1_->setGeometry(tw.rect(1740, 5400, 1170, 330));
    // OK accepts the dialog, which is the window's only button for closing it.
    connect(command1_, &QPushButton::clicked, this, &QDialog::accept);

    // Only the width is fixed here; the height comes from useFullHeight, and useStartUpHeight can
    // shorten it later.
    setFixedWidth(tw.x(4725));
    useFullHeight();
}

void Splash::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    // The edge is drawn after the base paint so it stays on top of the background. Passing false
    // draws it raised, not sunken.
    qDrawWinPanel(&painter, rect(), palette(), false);
}

void Splash::useStartUpHeight()
{
    // A fixed height resizes the window at once and stops the user from resizing it.
    setFixedHeight(Twips(this).y(startUpHeightTwips));
}

void Splash::useFullHeight()
{
    setFixedHeight(Twips(this).y(fullHeightTwips));
}

} // namespace trawlix
