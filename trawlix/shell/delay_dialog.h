#pragma once
// The delayed-start time dialog `Delay` and the clock arithmetic of a delayed start.

#include <QDateTime>
#include <QDialog>

#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

namespace trawlix {

class Prompter;

// Minute boundaries passed from `from` to `to` (negative when `to` is earlier): 10:59:59 to
// 11:00:00 is one, 11:00:00 to 11:00:59 none.
qint64 minuteBoundaries(const QDateTime &from, const QDateTime &to);

// The start moment for a time entered as "h:mm" at `now`: today at that time, or tomorrow
// when that is in the current minute or earlier. On a wrong entry, `error` holds the box's text
// and the result is invalid.
QDateTime startTimeFor(const QString &entry, const QDateTime &now, std::string &error);

class Delay : public QDialog {
    Q_OBJECT
public:
    Delay(Prompter &prompter, std::function<QDateTime()> now, QWidget *parent = nullptr);

    // The moment chosen with OK.
    QDateTime startTime() const { return startTime_; }

    QLineEdit *txtStartTime() const { return txtStartTime_; }
    QPushButton *cmdOK() const { return cmdOK_; }
    QPushButton *cmdCancel() const { return cmdCancel_; }

private:
    void okClicked();

    Prompter &prompter_;
    std::function<QDateTime()> now_;
    QDateTime startTime_;
    QLineEdit *txtStartTime_;
    QPushButton *cmdOK_;
    QPushButton *cmdCancel_;
};

} // namespace trawlix
