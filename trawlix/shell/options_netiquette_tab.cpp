/*
 * Builds the Netiquette page: the robots.txt override, the e-mail address given to server logs
 * with a choice to stay anonymous, and the per-server request limit, and moves these between the
 * page and a test's configuration. noSpeedLimitClicked enables the limit label and box only while
 * a limit is in force; it runs from the check box's toggled signal and is also called by load and
 * setDefaults. validate refuses a missing address or a bad limit before save stores them, and save
 * writes a limit of 0 when there is no limit.
 */
#include "trawlix/shell/options_netiquette_tab.h"

#include "trawlix/database/records.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace trawlix {

using namespace options;

OptionsNetiquetteTab::OptionsNetiquetteTab(OptionsContext &context)
    : OptionsTab(context, "Netiquette")
{
    auto *outer = new QVBoxLayout(this);
    setTight(outer);

    auto *SSFrame13 = frame("SSFrame13", QStringLiteral("'Robots.txt' override control"), this);
    auto *r = new QVBoxLayout(SSFrame13);
    setTight(r);
    chkIgnoreRobottxt = named(new QCheckBox(QStringLiteral("Ignore 'robots.txt' exclusions"), SSFrame13),
                              "chkIgnoreRobottxt");
    r->addWidget(chkIgnoreRobottxt);
    outer->addWidget(SSFrame13);

    auto *SSFrame8 = frame("SSFrame8",
                           QStringLiteral("Server Log Info (so WebMasters can contact you if "
                                          "Trawlix causes any problems)"),
                           this);
    auto *e = new QGridLayout(SSFrame8);
    setTight(e);
    txtEmail = named(new QLineEdit(SSFrame8), "txtEmail");
    chkNoEmail = named(new QCheckBox(QStringLiteral("Remain anonymous"), SSFrame8), "chkNoEmail");
    e->addWidget(label(QStringLiteral("E-mail Address:"), SSFrame8), 0, 0);
    e->addWidget(txtEmail, 0, 1);
    e->addWidget(chkNoEmail, 1, 1);
    outer->addWidget(SSFrame8);

    auto *SSFrame7 = frame("SSFrame7",
                           QStringLiteral("Speed Limit Control (So Trawlix Link Test does not "
                                          "overload any WWW Server)"),
                           this);
    auto *s = new QGridLayout(SSFrame7);
    setTight(s);
    chkNoSpeedLimit = named(new QCheckBox(QStringLiteral("No Speed Limit"), SSFrame7), "chkNoSpeedLimit");
    Label15 = label(QStringLiteral("Maximum number of requests per minute to one server:"), SSFrame7,
                    "Label15");
    txtMaxPerMin = named(new QLineEdit(SSFrame7), "txtMaxPerMin");
    setNumberWidth(txtMaxPerMin);
    s->addWidget(chkNoSpeedLimit, 0, 0, 1, 2);
    s->addWidget(Label15, 1, 0);
    s->addWidget(txtMaxPerMin, 1, 1, Qt::AlignLeft);
    s->setColumnStretch(1, 1);
    outer->addWidget(SSFrame7);

    pnlRobot = label(QStringLiteral("These items are used to help ensure that\n"
                                    "Trawlix Link Test\n"
                                    "is a well behaved WWW Robot.\n"
                                    "See Help file for details."),
                     this, "pnlRobot");
    pnlRobot->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlRobot->setAlignment(Qt::AlignCenter);
    pnlRobot->setMargin(2);
    outer->addWidget(pnlRobot, 0, Qt::AlignHCenter);
    outer->addStretch();

    // toggled carries the new state, but the handler reads the check box itself, so it can also be
    // called with no argument.
    connect(chkNoSpeedLimit, &QCheckBox::toggled, this, &OptionsNetiquetteTab::noSpeedLimitClicked);
}

void OptionsNetiquetteTab::load(const TestConfiguration &c)
{
    txtEmail->setText(qs(c.EMail));
    chkNoEmail->setChecked(c.NoEMail);
    chkNoSpeedLimit->setChecked(c.NoSpeedLimit);
    // setChecked emits toggled only when the state changes, so the enabled state is set here
    // directly for a value equal to the current one.
    noSpeedLimitClicked();
    // The box is filled even while disabled, so turning the limit on shows the stored number,
    // which is 0 when no limit was saved.
    txtMaxPerMin->setText(QString::number(c.MaxPerMin));
    chkIgnoreRobottxt->setChecked(c.IgnoreRobotstxt);
}

bool OptionsNetiquetteTab::validate()
{
    // The address needs only an '@' somewhere: "a@" passes, "host.example" does not.
    if (!chkNoEmail->isChecked() &&
        (txtEmail->text().isEmpty() || !txtEmail->text().contains(QLatin1Char('@')))) {
        refuse("An Internet E-mail address is required or you must indicate that "
               "you will remain anonymous!");
        return false;
    }
    // The trimmed text is written back so that the box and save read the same value: "  12 "
    // becomes "12".
    txtMaxPerMin->setText(txtMaxPerMin->text().trimmed());
    if (!chkNoSpeedLimit->isChecked()) {
        const QString text = txtMaxPerMin->text();
        bool whole = false;
        // whole is false for text such as "12a" or "1.5", and for a number too large for an int.
        const int value = text.toInt(&whole, 10);
        if (text.isEmpty()) {
            refuse(std::string("You must either indicate that there is 'No speed limit' or") + CRLF +
                   "enter enter a vaue for the Maximum number hits per minute to one server!!");
            return false;
        }
        if (!whole) {
            refuse("The value entered for Maximum hits per minute to one server is not numeric!");
            return false;
        }
        // Zero gets its own message; "-3" gets past this test and is refused by the range check
        // below.
        if (value == 0) {
            refuse("The value entered for Maximum hits per minute to one server cannot be zero!");
            return false;
        }
        // 32767 is the largest int16_t, so the cast in save keeps every accepted value exactly.
        if (value < 1 || value > 32767) {
            refuse("The value entered for Maximum hits per minute to one server "
                   "must be from 1 to 32767!");
            return false;
        }
    }
    return true;
}

void OptionsNetiquetteTab::save(TestConfiguration &c) const
{
    c.EMail = bytes(txtEmail->text());
    c.NoEMail = chkNoEmail->isChecked();
    c.NoSpeedLimit = chkNoSpeedLimit->isChecked();
    // With no limit 0 is stored whatever the box holds; otherwise the box text passed validate, so
    // toInt gives the checked value.
    c.MaxPerMin = c.NoSpeedLimit ? int16_t(0) : int16_t(txtMaxPerMin->text().toInt());
    c.IgnoreRobotstxt = chkIgnoreRobottxt->isChecked();
}

void OptionsNetiquetteTab::setDefaults()
{
    chkNoSpeedLimit->setChecked(true);
    // Called directly for the same reason as in load: setChecked does not signal when the box is
    // already checked.
    noSpeedLimitClicked();
    // The box gets 12 while disabled, ready for when the limit is turned on.
    txtMaxPerMin->setText(QStringLiteral("12"));
    chkNoEmail->setChecked(false);
    txtEmail->clear();
    chkIgnoreRobottxt->setChecked(false);
}

void OptionsNetiquetteTab::noSpeedLimitClicked()
{
    // The number and its label are usable only while a limit applies.
    const bool limited = !chkNoSpeedLimit->isChecked();
    Label15->setEnabled(limited);
    txtMaxPerMin->setEnabled(limited);
}

} // namespace trawlix
