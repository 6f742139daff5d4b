#include "trawlix/shell/message_window.h"

#include "trawlix/database/test_database.h"
#include "trawlix/shell/twips.h"

#include <QLabel>
#include <QPushButton>

namespace trawlix {

Message::Message(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Message"));
    setWindowTitle(QStringLiteral("Trawlix Link Test Message"));
    setModal(true);
    const Twips tw(this);
    setFixedSize(tw.x(4500), tw.y(1500));
    lblMessage_ = new QLabel(this);
    lblMessage_->setObjectName(QStringLiteral("lblMessage"));
    lblMessage_->setTextFormat(Qt::PlainText);
    lblMessage_->setAlignment(Qt::AlignCenter);
    lblMessage_->setWordWrap(true);
    lblMessage_->setGeometry(tw.rect(180, 120, 4095, 795));
    cmdOK_ = new QPushButton(QStringLiteral("OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setGeometry(tw.rect(1860, 1080, 900, 315));
    cmdOK_->setDefault(true);
    connect(cmdOK_, &QPushButton::clicked, this, &QDialog::accept);
}

void Message::setMessage(const QString &text)
{
    setWindowTitle(QString::fromLatin1(ProgramTitle));
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lblMessage_->setText(shown);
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
