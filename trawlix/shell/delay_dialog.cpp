/*
 * Turns a typed "hh:mm" into the next moment at that clock time and runs the dialog that asks for
 * it. minuteOf floors seconds to whole minutes, minuteBoundaries subtracts two such counts, and
 * startTimeFor parses the entry and rolls it to tomorrow when needed. Delay builds its fixed-size
 * form, and its OK handler calls startTimeFor with the injected clock, then either shows the error
 * through the prompter or stores the moment and accepts.
 */
#include "trawlix/shell/delay_dialog.h"

#include "trawlix/database/test_database.h"
#include "trawlix/platform/prompter.h"
#include "trawlix/shell/twips.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

namespace trawlix {

namespace {

qint64 minuteOf(const QDateTime &t)
{
    const qint64 secs = t.toSecsSinceEpoch();
    // Floors rather than truncates, so times before the epoch count the same way: -1 s gives
    // minute -1, -61 s gives -2, and 119 s gives 1.
    return secs >= 0 ? secs / 60 : -((-secs + 59) / 60);
}

// A 16-bit whole number written with digits only (blanks around it allowed).
std::optional<int> wholeNumber(const QString &text)
{
    const QString t = text.trimmed();
    // At most six characters, so toInt cannot overflow before the 32767 check; "007" passes as 7,
    // while "+7" and "7.0" fail.
    if (t.isEmpty() || t.size() > 6)
        return std::nullopt;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int n = t.toInt();
    if (n > 32767)
        return std::nullopt;
    return n;
}

} // namespace

qint64 minuteBoundaries(const QDateTime &from, const QDateTime &to)
{
    return minuteOf(to) - minuteOf(from);
}

QDateTime startTimeFor(const QString &entry, const QDateTime &now, std::string &error)
{
    error.clear();
    const qsizetype colon = entry.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        error = "The entered time format is invalid!";
        return {};
    }
    // Only the first colon splits, so "12:30:00" leaves "30:00" as the minutes and fails as an
    // invalid value.
    const auto hours = wholeNumber(entry.left(colon));
    const auto minutes = wholeNumber(entry.mid(colon + 1));
    if (!hours || !minutes || *hours > 23 || *minutes > 59) {
        error = "The entered time value is invalid!";
        return {};
    }
    QDateTime start(now.date(), QTime(*hours, *minutes), now.timeSpec());
    // Less than one boundary means the time is in the current minute or already past: at 14:30:20,
    // "14:30" gives 0 and moves to tomorrow, while "14:31" gives 1 and stays today.
    if (minuteBoundaries(now, start) < 1)
        start = QDateTime(now.date().addDays(1), QTime(*hours, *minutes), now.timeSpec());
    return start;
}

Delay::Delay(Prompter &prompter, std::function<QDateTime()> now, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      prompter_(prompter), now_(std::move(now))
{
    setObjectName(QStringLiteral("Delay"));
    setWindowTitle(QStringLiteral("Delayed Start Setup"));
    const Twips tw(this);
    setFixedSize(tw.x(3885), tw.y(2235));

    auto *panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setGeometry(tw.rect(120, 120, 3645, 1995));
    auto *text = new QLabel(QStringLiteral("Set the Start Time for the delayed start.  The time "
                                           "must be based on the 24 hour clock system."),
                            panel);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setGeometry(tw.rect(120, 105, 3405, 690));
    auto *prompt = new QLabel(QStringLiteral("Start time (hh:mm):"), panel);
    prompt->setGeometry(tw.rect(240, 960, 1800, 315));
    txtStartTime_ = new QLineEdit(panel);
    txtStartTime_->setObjectName(QStringLiteral("txtStartTime"));
    txtStartTime_->setGeometry(tw.rect(2160, 930, 1095, 345));
    cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), panel);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setGeometry(tw.rect(600, 1485, 1095, 375));
    cmdOK_ = new QPushButton(QStringLiteral("OK"), panel);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setGeometry(tw.rect(1950, 1485, 1095, 375));
    cmdOK_->setDefault(true);

    connect(cmdOK_, &QPushButton::clicked, this, &Delay::okClicked);
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void Delay::okClicked()
{
    std::string error;
    // Each press reads the injected clock anew; startTime_ changes only when the entry is
    // accepted.
    const QDateTime start = startTimeFor(txtStartTime_->text(), now_(), error);
    if (!error.empty()) {
        prompter_.tell(ProgramTitle, error, BoxIcon::Exclamation);
        return; // stays open for another try
    }
    startTime_ = start;
    accept();
}

} // namespace trawlix
