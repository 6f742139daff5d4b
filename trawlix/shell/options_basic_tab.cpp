#include "trawlix/shell/options_basic_tab.h"

#include "trawlix/database/test_database.h"
#include "trawlix/engine/text/url_parse.h"
#include "trawlix/platform/display_text.h"
#include "trawlix/platform/password_store.h"

#include <QCheckBox>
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

// A starting URL entry keeps its whole text (with the protected password) under this role.
constexpr int EntryRole = Qt::UserRole + 1;

// The list line of a starting-URL entry: the password is never shown, only that there is one.
QString startURLLine(const std::string &entry)
{
    const StartURLParts parts = splitStartURLEntry(entry);
    std::string line = parts.url + "," + parts.siteID + ",";
    if (!parts.storedPassword.empty())
        line += "****";
    return displayText(line);
}

std::string entryOf(const QListWidgetItem *item)
{
    return item->data(EntryRole).toByteArray().toStdString();
}

std::string lowerCase(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// Equal ignoring case, or equal once a single trailing "/" of one of them is dropped.
bool sameURL(const std::string &a, const std::string &b)
{
    const std::string x = lowerCase(a), y = lowerCase(b);
    if (x == y)
        return true;
    if (!x.empty() && x.back() == '/' && x.substr(0, x.size() - 1) == y)
        return true;
    return !y.empty() && y.back() == '/' && y.substr(0, y.size() - 1) == x;
}

} // namespace

OptionsBasicTab::OptionsBasicTab(OptionsContext &context, PasswordStore &passwords,
                                 std::function<bool()> testsCGI)
    : OptionsTab(context, "Basic"), passwords_(passwords), testsCGI_(std::move(testsCGI))
{
    auto *outer = new QVBoxLayout(this);
    setTight(outer);

    auto *SSFrame1 = frame("SSFrame1", QStringLiteral("Starting URL's"), this);
    auto *g = new QGridLayout(SSFrame1);
    setTight(g);
    txtStartURL = named(new QLineEdit(SSFrame1), "txtStartURL");
    txtID = named(new QLineEdit(SSFrame1), "txtID");
    txtPassword = named(new QLineEdit(SSFrame1), "txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    lstStartURL = named(new QListWidget(SSFrame1), "lstStartURL");
    g->addWidget(label(QStringLiteral("Enter URL"), SSFrame1), 0, 0);
    g->addWidget(label(QStringLiteral("ID"), SSFrame1, "ID"), 0, 1);
    g->addWidget(label(QStringLiteral("Password"), SSFrame1), 0, 2);
    g->addWidget(txtStartURL, 1, 0);
    g->addWidget(txtID, 1, 1);
    g->addWidget(txtPassword, 1, 2);
    g->addWidget(label(QStringLiteral("URL's to be checked:"), SSFrame1), 2, 0, 1, 3);
    g->addWidget(lstStartURL, 3, 0, 1, 3);
    g->setColumnStretch(0, 4);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(2, 1);
    outer->addWidget(SSFrame1, 1);

    auto *row = new QHBoxLayout;
    auto *frameSkip = frame("frameSkip", QStringLiteral("URL's to Skip"), this);
    auto *s = new QVBoxLayout(frameSkip);
    setTight(s);
    txtSkipURL = named(new QLineEdit(frameSkip), "txtSkipURL");
    lstSkipURL = named(new QListWidget(frameSkip), "lstSkipURL");
    s->addWidget(label(QStringLiteral("Enter URL"), frameSkip, "lblSkipEnter"));
    s->addWidget(txtSkipURL);
    s->addWidget(label(QStringLiteral("URL's to be skipped:"), frameSkip));
    s->addWidget(lstSkipURL);
    row->addWidget(frameSkip, 3);

    auto *home = new QVBoxLayout;
    home->addStretch();
    auto *Label5 = label(QStringLiteral("Check only 'Home' site"), this, "Label5");
    Label5->setAlignment(Qt::AlignCenter);
    home->addWidget(Label5);
    chkOnlyHome = named(new QCheckBox(this), "chkOnlyHome");
    home->addWidget(chkOnlyHome, 0, Qt::AlignHCenter);
    home->addStretch();
    row->addLayout(home, 1);
    outer->addLayout(row, 1);

    connect(txtStartURL, &QLineEdit::returnPressed, this, &OptionsBasicTab::addStartURL);
    connect(txtID, &QLineEdit::returnPressed, this, &OptionsBasicTab::addStartURL);
    connect(txtPassword, &QLineEdit::returnPressed, this, &OptionsBasicTab::addStartURL);
    connect(txtSkipURL, &QLineEdit::returnPressed, this, &OptionsBasicTab::addSkipURL);
    connect(lstStartURL, &QListWidget::itemDoubleClicked, this, &OptionsBasicTab::moveStartURLBack);
    connect(lstSkipURL, &QListWidget::itemDoubleClicked, this, &OptionsBasicTab::moveSkipURLBack);
    lstStartURL->installEventFilter(this);
    lstSkipURL->installEventFilter(this);
}

void OptionsBasicTab::load(const TestConfiguration &c)
{
    txtStartURL->clear();
    txtID->clear();
    txtPassword->clear();
    txtSkipURL->clear();
    lstStartURL->clear();
    for (int i = 0; i < c.TestCount && i < int(c.URLTest.size()); ++i) {
        auto *item = new QListWidgetItem(startURLLine(c.URLTest[size_t(i)]));
        item->setData(EntryRole, QByteArray::fromStdString(c.URLTest[size_t(i)]));
        lstStartURL->addItem(item);
    }
    lstSkipURL->clear();
    for (int i = 0; i < c.SkipCount && i < int(c.URLSkip.size()); ++i)
        lstSkipURL->addItem(displayText(c.URLSkip[size_t(i)]));
    chkOnlyHome->setChecked(c.HomeSite);
}

bool OptionsBasicTab::validate()
{
    if (!txtStartURL->text().isEmpty()) {
        addStartURL();
        if (!txtStartURL->text().isEmpty()) {
            refuse("");
            return false;
        }
    }
    if (!txtSkipURL->text().isEmpty()) {
        addSkipURL();
        if (!txtSkipURL->text().isEmpty()) {
            refuse("");
            return false;
        }
    }
    return true;
}

void OptionsBasicTab::save(TestConfiguration &c) const
{
    c.URLTest.clear();
    for (int i = 0; i < lstStartURL->count(); ++i)
        c.URLTest.push_back(entryOf(lstStartURL->item(i)));
    c.TestCount = int16_t(c.URLTest.size());
    c.URLSkip.clear();
    for (int i = 0; i < lstSkipURL->count(); ++i)
        c.URLSkip.push_back(bytes(lstSkipURL->item(i)->text()));
    c.SkipCount = int16_t(c.URLSkip.size());
    c.HomeSite = chkOnlyHome->isChecked();
}

int OptionsBasicTab::startURLCount() const
{
    return lstStartURL->count();
}

bool OptionsBasicTab::ValidateStartURLEntry(std::string &storedPassword)
{
    const char *heading = "Starting URL Entry:";
    txtStartURL->setText(txtStartURL->text().trimmed());
    txtID->setText(txtID->text().trimmed());
    txtPassword->setText(txtPassword->text().trimmed());
    const std::string url = bytes(txtStartURL->text());
    const std::string id = bytes(txtID->text());

    if (!id.empty() && txtPassword->text().isEmpty()) {
        exclaim(std::string(heading) + CRLF + "You must enter a password if you enter an ID");
        return false;
    }
    if (id.empty() && !txtPassword->text().isEmpty()) {
        exclaim(std::string(heading) + CRLF + "You must enter an ID if you enter a Password");
        return false;
    }
    // The entry is split at its commas, so an ID with one could not be read back.
    if (id.find(',') != std::string::npos) {
        exclaim(std::string(heading) + CRLF + "The ID must not contain a comma");
        return false;
    }
    context_.db.Config.DoCGI = testsCGI_();
    std::string message;
    if (!IsValidURL(url, message, context_.db.Config.DoCGI)) {
        exclaim(std::string("Check the entered Starting URL") + CRLF + message);
        return false;
    }
    for (int i = 0; i < lstStartURL->count(); ++i) {
        if (sameURL(url, splitStartURLEntry(entryOf(lstStartURL->item(i))).url)) {
            exclaim(std::string("Check the entered Starting URL") + CRLF +
                    "You have already entered this one");
            return false;
        }
    }
    const PasswordResult sealed = passwords_.protect(bytes(txtPassword->text()));
    if (!sealed.ok) {
        exclaim(std::string(heading) + CRLF + "The password could not be protected: " +
                sealed.error);
        return false;
    }
    storedPassword = sealed.text;
    return true;
}

bool OptionsBasicTab::addStartURL()
{
    if (txtStartURL->text().isEmpty())
        return false;
    std::string stored;
    if (!ValidateStartURLEntry(stored))
        return false;
    const auto entry = makeStartURLEntry(bytes(txtStartURL->text()), bytes(txtID->text()), stored);
    if (!entry)
        return false; // cannot happen: the ID was checked and a stored password has no comma
    auto *item = new QListWidgetItem(startURLLine(*entry));
    item->setData(EntryRole, QByteArray::fromStdString(*entry));
    lstStartURL->addItem(item);
    txtStartURL->clear();
    txtID->clear();
    txtPassword->clear();
    return true;
}

void OptionsBasicTab::moveStartURLBack(QListWidgetItem *item)
{
    if (!item)
        return;
    const std::string clicked = entryOf(item);
    if (!txtStartURL->text().isEmpty()) {
        addStartURL();
        if (!txtStartURL->text().isEmpty())
            return;
    }
    for (int i = 0; i < lstStartURL->count(); ++i) {
        if (entryOf(lstStartURL->item(i)) != clicked)
            continue;
        const StartURLParts parts = splitStartURLEntry(clicked);
        txtStartURL->setText(displayText(parts.url));
        txtID->setText(displayText(parts.siteID));
        txtPassword->clear();
        if (!parts.siteID.empty() && !parts.storedPassword.empty()) {
            const PasswordResult plain = passwords_.unprotect(parts.storedPassword);
            if (plain.ok)
                txtPassword->setText(qs(plain.text));
            else
                exclaim(std::string("Starting URL Entry:") + CRLF +
                        "The password of this URL could not be read: " + plain.error + CRLF +
                        "Enter it again.");
        }
        delete lstStartURL->takeItem(i);
        return;
    }
}

bool OptionsBasicTab::addSkipURL()
{
    const char *heading = "Check the entered URL to skip";
    context_.db.Config.DoCGI = true;
    const std::string url = bytes(txtSkipURL->text());
    std::string message;
    if (!IsValidURL(url, message, true)) {
        exclaim(std::string(heading) + CRLF + message);
        return false;
    }
    for (int i = 0; i < lstSkipURL->count(); ++i) {
        if (sameURL(url, bytes(lstSkipURL->item(i)->text()))) {
            exclaim(std::string(heading) + CRLF + "You have already entered this one");
            return false;
        }
    }
    lstSkipURL->addItem(txtSkipURL->text());
    txtSkipURL->clear();
    return true;
}

void OptionsBasicTab::moveSkipURLBack(QListWidgetItem *item)
{
    if (!item)
        return;
    const QString clicked = item->text();
    if (!txtSkipURL->text().isEmpty()) {
        addSkipURL();
        if (!txtSkipURL->text().isEmpty())
            return;
    }
    txtSkipURL->setText(clicked);
    const auto found = lstSkipURL->findItems(clicked, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!found.isEmpty())
        delete lstSkipURL->takeItem(lstSkipURL->row(found.first()));
}

} // namespace trawlix
