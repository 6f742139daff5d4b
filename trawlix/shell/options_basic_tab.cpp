/*
 * Builds the Basic page of the Options dialog and moves its two URL lists between a test's
 * configuration and the screen. Starting URLs are typed into three boxes, checked by
 * ValidateStartURLEntry, sealed through the PasswordStore and appended as list lines that carry
 * the whole entry as item data. Skip URLs are typed into one box and kept as plain list text.
 * Enter in a box adds its entry, and a double-click moves a list line back into the boxes for
 * editing. load fills the lists, validate adds text still waiting in a box, and save writes the
 * lists back with their counts.
 */
#include "trawlix/shell/options_basic_tab.h"

#include "trawlix/common/byte_text.h"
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

#include <string_view>

namespace trawlix {

using namespace options;

namespace {

// A starting URL entry keeps its whole text (with the protected password) under this role.
constexpr int EntryRole = Qt::UserRole + 1;

// Headings of the exclaim boxes: the first for faults in the ID or password, the second for faults
// in the URL itself.
const char *const StartEntryHeading = "Starting URL Entry:";
const char *const CheckStartHeading = "Check the entered Starting URL";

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
    // The whole entry is read from the item data, because the shown line has lost the password.
    return item->data(EntryRole).toByteArray().toStdString();
}

// Equal ignoring case, or equal once a single trailing "/" of one of them is dropped.
bool sameURL(std::string_view a, std::string_view b)
{
    using bytetext::equalsIgnoringCase;
    if (equalsIgnoringCase(a, b))
        return true;
    if (!a.empty() && a.back() == '/' && equalsIgnoringCase(a.substr(0, a.size() - 1), b))
        return true;
    return !b.empty() && b.back() == '/' && equalsIgnoringCase(a, b.substr(0, b.size() - 1));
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
    // Both the stored count and the vector's size bound the loop, so a count above the size reads
    // no further than the vector, and a smaller count leaves the later entries out.
    for (int i = 0; i < c.TestCount && i < int(c.URLTest.size()); ++i)
        appendStartURL(c.URLTest[size_t(i)]);
    lstSkipURL->clear();
    for (int i = 0; i < c.SkipCount && i < int(c.URLSkip.size()); ++i)
        lstSkipURL->addItem(displayText(c.URLSkip[size_t(i)]));
    chkOnlyHome->setChecked(c.HomeSite);
}

bool OptionsBasicTab::validate()
{
    // Each box's pending text is handed to its own add handler; the skip box is tried only once
    // the starting-URL box went through.
    if (!enterPending(txtStartURL, [this] { addStartURL(); }) ||
        !enterPending(txtSkipURL, [this] { addSkipURL(); })) {
        // A refused add has already shown its own exclaim box, so refuse is given no text of its
        // own.
        refuse("");
        return false;
    }
    return true;
}

void OptionsBasicTab::save(TestConfiguration &c) const
{
    c.URLTest.clear();
    // Entries come from item data so that the sealed password is stored; TestCount is then set
    // from the vector so that the next load reads every entry.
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
    // The trimmed text is written back into the boxes, because addStartURL builds the entry from
    // the boxes after this returns.
    txtStartURL->setText(txtStartURL->text().trimmed());
    txtID->setText(txtID->text().trimmed());
    txtPassword->setText(txtPassword->text().trimmed());
    const std::string url = bytes(txtStartURL->text());
    const std::string id = bytes(txtID->text());

    // An ID and a password go together: both or neither.
    if (!id.empty() && txtPassword->text().isEmpty()) {
        exclaim(StartEntryHeading, "You must enter a password if you enter an ID");
        return false;
    }
    if (id.empty() && !txtPassword->text().isEmpty()) {
        exclaim(StartEntryHeading, "You must enter an ID if you enter a Password");
        return false;
    }
    // The entry is split at its commas, so an ID with one could not be read back.
    if (id.find(',') != std::string::npos) {
        exclaim(StartEntryHeading, "The ID must not contain a comma");
        return false;
    }
    // The CGI setting is read from the Test Options tab at this moment and written into the
    // configuration, so the URL check follows what that tab now shows.
    context_.db.Config.DoCGI = testsCGI_();
    std::string message;
    if (!IsValidURL(url, message, context_.db.Config.DoCGI)) {
        exclaim(CheckStartHeading, message);
        return false;
    }
    // Duplicates are found with sameURL against the URL part of each stored entry, so a change of
    // case or one trailing slash does not make a new entry.
    for (int i = 0; i < lstStartURL->count(); ++i) {
        if (sameURL(url, splitStartURLEntry(entryOf(lstStartURL->item(i))).url)) {
            exclaim(CheckStartHeading, "You have already entered this one");
            return false;
        }
    }
    // Sealing comes after every check, so a refused entry never has its password protected.
    const PasswordResult sealed = passwords_.protect(bytes(txtPassword->text()));
    if (!sealed.ok) {
        exclaim(StartEntryHeading, "The password could not be protected: " + sealed.error);
        return false;
    }
    // Only the protected form leaves this method; the plain text stays in txtPassword until
    // addStartURL clears the boxes.
    storedPassword = sealed.text;
    return true;
}

void OptionsBasicTab::appendStartURL(const std::string &entry)
{
    auto *item = new QListWidgetItem(startURLLine(entry));
    item->setData(EntryRole, QByteArray::fromStdString(entry));
    lstStartURL->addItem(item);
}

void OptionsBasicTab::addStartURL()
{
    // An empty URL box makes Enter do nothing, even from the ID or password box, and shows no
    // message.
    if (txtStartURL->text().isEmpty())
        return;
    std::string stored;
    if (!ValidateStartURLEntry(stored))
        return;
    const auto entry = makeStartURLEntry(bytes(txtStartURL->text()), bytes(txtID->text()), stored);
    if (!entry)
        return; // cannot happen: the ID was checked and a stored password has no comma
    appendStartURL(*entry);
    // The boxes are cleared only once the line is in the list, so a refused entry stays in them
    // for correction.
    txtStartURL->clear();
    txtID->clear();
    txtPassword->clear();
}

void OptionsBasicTab::moveStartURLBack(QListWidgetItem *item)
{
    if (!item)
        return;
    // The pending entry is only appended, so the clicked line is still there.
    if (!enterPending(txtStartURL, [this] { addStartURL(); }))
        return;
    const StartURLParts parts = splitStartURLEntry(entryOf(item));
    txtStartURL->setText(displayText(parts.url));
    txtID->setText(displayText(parts.siteID));
    // Cleared first, so a password that cannot be unsealed leaves the box empty for the user to
    // type again.
    txtPassword->clear();
    // Unsealing is tried only for an entry with both an ID and a stored password, in line with the
    // pairing rule of ValidateStartURLEntry.
    if (!parts.siteID.empty() && !parts.storedPassword.empty()) {
        const PasswordResult plain = passwords_.unprotect(parts.storedPassword);
        if (plain.ok)
            txtPassword->setText(qs(plain.text));
        else
            exclaim(StartEntryHeading, "The password of this URL could not be read: " +
                                           plain.error + CRLF + "Enter it again.");
    }
    // takeItem hands the item to the caller, so it is deleted here once the boxes have been filled
    // from it.
    delete lstStartURL->takeItem(lstStartURL->row(item));
}

void OptionsBasicTab::addSkipURL()
{
    const char *heading = "Check the entered URL to skip";
    context_.db.Config.DoCGI = true;
    const std::string url = bytes(txtSkipURL->text());
    std::string message;
    // A skip URL is checked with CGI allowed, whatever the Test Options tab says.
    if (!IsValidURL(url, message, true)) {
        exclaim(heading, message);
        return;
    }
    for (int i = 0; i < lstSkipURL->count(); ++i) {
        // For skip lines the shown text is the stored URL, so it is compared directly.
        if (sameURL(url, bytes(lstSkipURL->item(i)->text()))) {
            exclaim(heading, "You have already entered this one");
            return;
        }
    }
    // The box text goes in as typed, without trimming.
    lstSkipURL->addItem(txtSkipURL->text());
    txtSkipURL->clear();
}

void OptionsBasicTab::moveSkipURLBack(QListWidgetItem *item)
{
    if (!item)
        return;
    // The pending entry is only appended, so the clicked line is still there.
    if (!enterPending(txtSkipURL, [this] { addSkipURL(); }))
        return;
    // The line's text goes back into the box, where Enter adds it again after editing.
    txtSkipURL->setText(item->text());
    delete lstSkipURL->takeItem(lstSkipURL->row(item));
}

} // namespace trawlix
