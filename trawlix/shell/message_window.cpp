#include "trawlix/shell/message_window.h"

#include "trawlix/database/test_database.h"
#include "trawlix/shell/twips.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace trawlix {

Message::Message(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Message"));
    setWindowTitle(QStringLiteral("Trawlix Link Test Message"));
    setModal(true);
    lblMessage_ = new QLabel(this);
    lblMessage_->setObjectName(QStringLiteral("lblMessage"));
    lblMessage_->setTextFormat(Qt::PlainText);
    lblMessage_->setAlignment(Qt::AlignCenter);
    lblMessage_->setWordWrap(true);
    cmdOK_ = new QPushButton(QStringLiteral("OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setDefault(true);
    connect(cmdOK_, &QPushButton::clicked, this, &QDialog::accept);
    fitToText();
}

void Message::setMessage(const QString &text)
{
    setWindowTitle(QString::fromLatin1(ProgramTitle));
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lblMessage_->setText(shown);
    fitToText();
}

// The design's 4500 x 1500 twips is the least the window takes. A text that needs more room
// than the label's 4095 x 795 twips gets it, with the fonts of this machine: the label widens
// up to three times its design width so that no line wraps, then grows in height for the
// lines that still wrap; the OK button stays centred below it.
void Message::fitToText()
{
    const Twips tw(this);
    const int designWidth = tw.x(4095);
    const QFontMetrics metrics(lblMessage_->font());
    const int margin = 2 * (lblMessage_->margin() + lblMessage_->frameWidth());
    int widest = 0;
    for (const QString &line : lblMessage_->text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line) + margin);
    const int labelWidth = std::clamp(widest + metrics.averageCharWidth(), designWidth,
                                      3 * designWidth);
    const QRect needed = metrics.boundingRect(QRect(0, 0, labelWidth - margin, 1 << 20),
                                              int(lblMessage_->alignment()) | Qt::TextWordWrap,
                                              lblMessage_->text());
    const int labelHeight = std::max(tw.y(795), needed.height() + margin);
    lblMessage_->setGeometry(tw.x(180), tw.y(120), labelWidth, labelHeight);

    const int windowWidth = std::max(tw.x(4500), labelWidth + tw.x(405));
    const QSize button(tw.x(900), tw.y(315));
    const int buttonTop = tw.y(120) + labelHeight + tw.y(165);
    cmdOK_->setGeometry((windowWidth - button.width()) / 2, buttonTop, button.width(),
                        button.height());
    setFixedSize(windowWidth, std::max(tw.y(1500), buttonTop + button.height() + tw.y(105)));
}

void Message::showEvent(QShowEvent *event)
{
    // Centred over the main window wherever it stands.
    if (QWidget *main = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect frame = main->frameGeometry();
        move(frame.left() + (frame.width() - width()) / 2,
             frame.top() + (frame.height() - height()) / 2);
    }
    QDialog::showEvent(event);
}

} // namespace trawlix
