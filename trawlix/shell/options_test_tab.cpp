/*
 * Builds the Test Options page, with the proxy frame on the left and the time-outs, CGI and
 * retries on the right, and moves its values between the widgets and a TestConfiguration. Proxy
 * entries are checked by ParseProxyHost in three places: the proxy box when it loses the focus
 * (through eventFilter), each no-proxy host when Enter adds it to the list, and all of them again
 * in validate() on OK. useProxyClicked() enables the proxy widgets to match the Use Proxy box,
 * both on its toggle and after load() and setDefaults(). The checkingProxy_ flag keeps one
 * focus-out check from starting while another is showing its box.
 */
#include "trawlix/shell/options_test_tab.h"

#include "trawlix/database/records.h"
#include "trawlix/engine/text/url_parse.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace trawlix {

using namespace options;

namespace {

const char *const ProxyHostHeading = "Check the Proxy Host Entry";
const char *const NoProxyHeading = "Check the 'No Proxy for Host' Entry";

} // namespace

OptionsTestTab::OptionsTestTab(OptionsContext &context)
    : OptionsTab(context, "Test Options")
{
    auto *outer = new QHBoxLayout(this);
    setTight(outer);

    auto *SSFrame3 = frame("SSFrame3", QStringLiteral("Proxy Server Setup"), this);
    auto *p = new QVBoxLayout(SSFrame3);
    setTight(p);
    chkUseProxy = named(new QCheckBox(QStringLiteral("Use Proxy Server"), SSFrame3), "chkUseProxy");
    Label8 = label(QStringLiteral("HTTP Proxy (Host:Port)"), SSFrame3, "Label8");
    txtProxyHost = named(new QLineEdit(SSFrame3), "txtProxyHost");
    chkProxyDNS = named(new QCheckBox(QStringLiteral("Proxy to handle DNS"), SSFrame3), "chkProxyDNS");
    SSFrame12 = frame("SSFrame12", QStringLiteral("No Proxy for these Hosts"), SSFrame3);
    auto *n = new QVBoxLayout(SSFrame12);
    setTight(n);
    auto *Label12 = label(QStringLiteral("Enter Host:Port"), SSFrame12, "Label12");
    txtNoProxyHost = named(new QLineEdit(SSFrame12), "txtNoProxyHost");
    auto *Label16 = label(QStringLiteral("No proxies for:"), SSFrame12, "Label16");
    lstNoProxyHost = named(new QListWidget(SSFrame12), "lstNoProxyHost");
    for (QWidget *w : {static_cast<QWidget *>(Label12), static_cast<QWidget *>(txtNoProxyHost),
                       static_cast<QWidget *>(Label16), static_cast<QWidget *>(lstNoProxyHost)})
        n->addWidget(w);
    p->addWidget(chkUseProxy);
    p->addWidget(Label8);
    p->addWidget(txtProxyHost);
    p->addWidget(chkProxyDNS);
    p->addWidget(SSFrame12, 1);
    outer->addWidget(SSFrame3, 3);

    auto *right = new QVBoxLayout;
    auto *SSFrame6 = frame("SSFrame6", QStringLiteral("Timeouts(seconds)"), this);
    auto *t = new QGridLayout(SSFrame6);
    setTight(t);
    txtWaitConnect = numberBox("txtWaitConnect", SSFrame6);
    txtWaitResponse = numberBox("txtWaitResponse", SSFrame6);
    t->addWidget(label(QStringLiteral("Wait Connect"), SSFrame6), 0, 0);
    t->addWidget(txtWaitConnect, 0, 1);
    t->addWidget(label(QStringLiteral("Wait Response"), SSFrame6), 1, 0);
    t->addWidget(txtWaitResponse, 1, 1);
    right->addWidget(SSFrame6);

    auto *SSFrame4 = frame("SSFrame4", QStringLiteral("CGI Testing"), this);
    auto *c = new QVBoxLayout(SSFrame4);
    setTight(c);
    chkCGI = named(new QCheckBox(QStringLiteral("Test CGI URL's"), SSFrame4), "chkCGI");
    c->addWidget(chkCGI);
    right->addWidget(SSFrame4);

    auto *Frame3D1 = frame("Frame3D1", QStringLiteral("Retries"), this);
    auto *r = new QHBoxLayout(Frame3D1);
    setTight(r);
    txtRetries = numberBox("txtRetries", Frame3D1);
    r->addWidget(label(QStringLiteral("Number of Retries"), Frame3D1));
    r->addWidget(txtRetries);
    right->addWidget(Frame3D1);
    right->addStretch();
    outer->addLayout(right, 2);

    // Using toggled rather than clicked means that setChecked() calls from load() and
    // setDefaults() also update the enabled states, but only when the state actually changes.
    connect(chkUseProxy, &QCheckBox::toggled, this, &OptionsTestTab::useProxyClicked);
    connect(txtNoProxyHost, &QLineEdit::returnPressed, this, &OptionsTestTab::addNoProxyHost);
    connect(lstNoProxyHost, &QListWidget::itemDoubleClicked, this, &OptionsTestTab::moveNoProxyHostBack);
    // The list's filter gives it the base class's Delete and Ctrl+D removal. The proxy box's
    // filter gives it the focus-out check.
    lstNoProxyHost->installEventFilter(this);
    txtProxyHost->installEventFilter(this);
}

void OptionsTestTab::load(const TestConfiguration &c)
{
    chkCGI->setChecked(c.DoCGI);
    txtRetries->setText(QString::number(c.Retries));
    txtWaitConnect->setText(QString::number(c.WaitConnect));
    txtWaitResponse->setText(QString::number(c.WaitResponse));

    chkUseProxy->setChecked(c.UseProxy);
    txtNoProxyHost->clear();
    lstNoProxyHost->clear();
    // The proxy fields are filled only when the proxy is in use. Otherwise they are cleared, so
    // stored servers are not shown.
    if (c.UseProxy) {
        chkProxyDNS->setChecked(c.ProxyDNS);
        txtProxyHost->setText(qs(c.ProxyServer));
        // At most the smaller of DontProxyCount and the number of stored strings is read. For
        // example, a count of 3 with two strings gives two lines, and a count of 0 or below gives
        // none.
        for (int i = 0; i < c.DontProxyCount && i < int(c.DontProxy.size()); ++i)
            lstNoProxyHost->addItem(qs(c.DontProxy[size_t(i)]));
    } else {
        txtProxyHost->clear();
        chkProxyDNS->setChecked(false);
    }
    // This is called explicitly because toggled does not fire when the checked state is unchanged.
    useProxyClicked();
}

bool OptionsTestTab::validate()
{
    // A host still typed in the box is added to the list first. If it fails, its box has already
    // been shown, so refuse("") only brings the tab to the front.
    if (!enterPending(txtNoProxyHost, [this] { addNoProxyHost(); })) {
        refuse("");
        return false;
    }
    // Proxy entries are checked only while the proxy is in use. When it is off, save() clears them
    // anyway.
    if (chkUseProxy->isChecked()) {
        if (txtProxyHost->text().isEmpty()) {
            refuse(std::string("You have indicated that a Proxy Server should be used,") + CRLF +
                   "but have not supplied any server information!");
            return false;
        }
        // The entries are checked as they are typed, but the proxy box only when it loses
        // the focus and the list lines may come from the database: check them all again.
        if (!proxyEntryOK(txtProxyHost->text(), ProxyHostHeading)) {
            refuse("");
            return false;
        }
        for (int i = 0; i < lstNoProxyHost->count(); ++i) {
            if (!proxyEntryOK(lstNoProxyHost->item(i)->text(), NoProxyHeading)) {
                // The failing line is made current so that the user can see which host was wrong.
                lstNoProxyHost->setCurrentRow(i);
                refuse("");
                return false;
            }
        }
    }
    // The numbers are checked in this order, and the first failure stops the checks. Retries may
    // be 0, but each time-out must be at least 1.
    if (!validateNumber(txtRetries, 0,
                        "The value entered for Number of Retries must be a whole number from 0 "
                        "to 32767!") ||
        !validateNumber(txtWaitConnect, 1,
                        "The value entered for Wait Connect must be a whole number from 1 to "
                        "32767!") ||
        !validateNumber(txtWaitResponse, 1,
                        "The value entered for Wait Response must be a whole number from 1 to "
                        "32767!"))
        return false;
    return true;
}

void OptionsTestTab::save(TestConfiguration &c) const
{
    c.DoCGI = chkCGI->isChecked();
    // In range: validate() has checked them.
    c.Retries = int16_t(txtRetries->text().toInt());
    c.WaitConnect = int16_t(txtWaitConnect->text().toInt());
    c.WaitResponse = int16_t(txtWaitResponse->text().toInt());

    if (chkUseProxy->isChecked()) {
        c.UseProxy = true;
        c.ProxyServer = bytes(txtProxyHost->text());
        c.ProxyDNS = chkProxyDNS->isChecked();
        // With an empty list, only the count is set to 0 and DontProxy keeps its earlier lines.
        // load() reads no more lines than the count.
        c.DontProxyCount = int16_t(lstNoProxyHost->count());
        if (c.DontProxyCount > 0) {
            c.DontProxy.clear();
            for (int i = 0; i < lstNoProxyHost->count(); ++i)
                c.DontProxy.push_back(bytes(lstNoProxyHost->item(i)->text()));
        }
    } else {
        c.UseProxy = false;
        c.ProxyServer.clear();
        c.ProxyDNS = false;
        c.DontProxyCount = 0;
        c.DontProxy.clear();
    }
}

// The defaults are 2 retries and 30 seconds for each time-out, with the proxy off and its boxes
// emptied.
void OptionsTestTab::setDefaults()
{
    txtRetries->setText(QStringLiteral("2"));
    txtWaitConnect->setText(QStringLiteral("30"));
    txtWaitResponse->setText(QStringLiteral("30"));
    chkUseProxy->setChecked(false);
    chkProxyDNS->setChecked(false);
    txtProxyHost->clear();
    txtNoProxyHost->clear();
    lstNoProxyHost->clear();
    chkCGI->setChecked(false);
    useProxyClicked();
}

bool OptionsTestTab::testsCGI() const
{
    return chkCGI->isChecked();
}

void OptionsTestTab::useProxyClicked()
{
    const bool on = chkUseProxy->isChecked();
    // The no-proxy boxes and their labels sit in SSFrame12 and follow it.
    for (QWidget *w : std::initializer_list<QWidget *>{Label8, SSFrame12, txtProxyHost, chkProxyDNS})
        w->setEnabled(on);
}

bool OptionsTestTab::eventFilter(QObject *watched, QEvent *event)
{
    // The check also waits until the dialog is visible, and it skips an empty box; validate()
    // refuses an empty box when the proxy is on.
    if (watched == txtProxyHost && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Leaving for another window is not leaving the box; nor is going to Cancel, which
        // must stay possible with a bad entry in the box.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            window()->isVisible() && QApplication::focusWidget() != context_.cancelButton &&
            !txtProxyHost->text().isEmpty())
            checkProxyHost();
    }
    // The event is always passed on, so the base class's list key handling still runs.
    return OptionsTab::eventFilter(watched, event);
}

bool OptionsTestTab::proxyEntryOK(const QString &text, const char *heading)
{
    ProxyHostEntry entry;
    std::string message;
    // ParseProxyHost answers 0 for a good entry. The parsed entry is not kept; only the error
    // message is used, for the box.
    if (ParseProxyHost(bytes(text), entry, message) == 0)
        return true;
    exclaim(heading, message);
    return false;
}

void OptionsTestTab::checkProxyHost()
{
    if (checkingProxy_)
        return;
    // No second check while the box is up or the focus goes back.
    checkingProxy_ = true;
    // Focus returns to the proxy box so that the user can correct the entry.
    if (!proxyEntryOK(txtProxyHost->text(), ProxyHostHeading))
        txtProxyHost->setFocus();
    checkingProxy_ = false;
}

void OptionsTestTab::addNoProxyHost()
{
    if (txtNoProxyHost->text().isEmpty())
        return;
    // A bad entry stays in the box with the focus, which is how enterPending() in validate()
    // learns that it was refused.
    if (!proxyEntryOK(txtNoProxyHost->text(), NoProxyHeading)) {
        txtNoProxyHost->setFocus();
        return;
    }
    lstNoProxyHost->addItem(txtNoProxyHost->text());
    txtNoProxyHost->clear();
}

// A double-click moves the line back into the entry box for editing. It replaces whatever text the
// box held.
void OptionsTestTab::moveNoProxyHostBack(QListWidgetItem *item)
{
    if (!item)
        return;
    txtNoProxyHost->setText(item->text());
    delete lstNoProxyHost->takeItem(lstNoProxyHost->row(item));
}

// The text is trimmed and then read in base 10. The upper bound 32767 fits the int16_t fields that
// save() writes. For example, " 45 " becomes 45 and is accepted, "4.5" and "40000" are refused,
// and "0" is refused when low is 1.
bool OptionsTestTab::validateNumber(QLineEdit *box, int low, const char *message)
{
    box->setText(box->text().trimmed());
    bool whole = false;
    const int value = box->text().toInt(&whole, 10);
    if (whole && value >= low && value <= 32767)
        return true;
    refuse(message);
    return false;
}

} // namespace trawlix
