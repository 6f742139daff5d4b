/*
 * Assembles the Options dialog from its four tab pages and drives the load, check and store of one
 * test's configuration. LoadOptionsForm hands db.Config to every tab; OK runs confirm, which lets
 * every tab validate in tab order, has each save into db.Config and writes it with PutINIDBData.
 * Cancel and any other close go through reject to cancel, which closes the database, clears the
 * status panels and emits testClosed. A tab that refuses a value calls the callback in context_,
 * which shows the reason and brings that tab forward.
 */
#include "trawlix/shell/options_dialog.h"

#include "trawlix/database/test_database.h"
#include "trawlix/engine/run_hooks.h"
#include "trawlix/platform/display_text.h"
#include "trawlix/platform/program_info.h"
#include "trawlix/platform/prompter.h"
#include "trawlix/shell/options_basic_tab.h"
#include "trawlix/shell/options_netiquette_tab.h"
#include "trawlix/shell/options_test_tab.h"
#include "trawlix/shell/twips.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>

namespace trawlix {

using namespace options;

namespace {

// The Basic page is index 0 because basic_ is the first of tabs_.
constexpr int TabBasic = 0;

constexpr int buttonWidthTwips = 1155;
constexpr int buttonHeightTwips = 315;
// The button row's top sits 105 twips below the tab control's design bottom of 60 + 4755 = 4815.
constexpr int buttonTopTwips = 4920;

} // namespace

Options::Options(TestDatabase &db, Prompter &prompter, PasswordStore &passwords,
                 RunControls &controls, QWidget *parent)
    : QDialog(parent), db_(db), prompter_(prompter), controls_(controls),
      context_{db, prompter, [this](QWidget *tab, const std::string &text) {
                   // An empty reason shows no box but still brings the tab forward, for a check
                   // that has already shown its own message.
                   if (!text.empty())
                       prompter_.tell(ProgramTitle, text, BoxIcon::Critical);
                   tabOptions->setCurrentWidget(tab);
               }}
{
    setObjectName(QStringLiteral("Options"));
    // Fixed border, no minimise, maximise or close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    const Twips tw(this);

    tabOptions = named(new QTabWidget(this), "tabOptions");
    // testOptions_ is read when the lambda runs, not now, so making it on the next line is in
    // time.
    basic_ = new OptionsBasicTab(context_, passwords, [this] { return testOptions_->testsCGI(); });
    testOptions_ = new OptionsTestTab(context_);
    auto *netiquette = new OptionsNetiquetteTab(context_);
    reports_ = new OptionsReportsTab(context_);
    // This order is the tab order and also the order of load, validate and save.
    tabs_ = {basic_, testOptions_, netiquette, reports_};
    for (OptionsTab *tab : tabs_)
        tabOptions->addTab(tab, tab->objectName());

    cmdCancel = named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    cmdTabDefaults = named(new QPushButton(QStringLiteral("Tab Defaults"), this), "cmdTabDefaults");
    cmdOK = named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    context_.cancelButton = cmdCancel;
    // Enter belongs to the entry boxes, never to a button.
    for (QPushButton *b : {cmdCancel, cmdTabDefaults, cmdOK}) {
        // Neither default nor auto-default, so Enter in a box reaches that box's returnPressed
        // handler instead of pressing OK.
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // The tab control and the buttons at their design places; the window grows only when the
    // tab pages need more room than the design gave them with this font.
    const QSize need = tabOptions->minimumSizeHint();
    const int tabWidth = std::max(tw.x(8115), need.width());
    const int tabHeight = std::max(tw.y(4755), need.height());
    tabOptions->setGeometry(tw.x(60), tw.y(60), tabWidth, tabHeight);
    // Example: if the pages need 20 pixels more height than tw.y(4755), extraHeight is 20, the
    // window is 20 pixels taller and the button row moves 20 pixels down.
    const int extraHeight = tabHeight - tw.y(4755);
    // The width is the design width or the tab control plus its 60-twip margin on each side,
    // whichever is wider.
    const int width = std::max(tw.x(widthTwips), tabWidth + 2 * tw.x(60));
    setFixedSize(width, tw.y(heightTwips) + extraHeight);

    // Buttons spaced evenly: gap = (dialog width - 3 button widths) / 4.
    const double widthInTwips = tw.fromX(width);
    // Example at design width: (8265 - 3 × 1155) / 4 = 1200, so the buttons start at 1200, 3555
    // and 5910 twips, leaving 1200 after the last.
    const int gap = roundTwips((widthInTwips - 3.0 * buttonWidthTwips) / 4.0);
    int left = gap;
    for (QPushButton *b : {cmdCancel, cmdTabDefaults, cmdOK}) {
        b->setGeometry(tw.x(left), tw.y(buttonTopTwips) + extraHeight, tw.x(buttonWidthTwips),
                       tw.y(buttonHeightTwips));
        left += buttonWidthTwips + gap;
    }

    connect(cmdCancel, &QPushButton::clicked, this, &Options::reject);
    connect(cmdOK, &QPushButton::clicked, this, &Options::confirm);
    connect(cmdTabDefaults, &QPushButton::clicked, this, &Options::setTabDefaults);
    connect(tabOptions, &QTabWidget::currentChanged, this, &Options::tabChanged);

    setWindowTitle(displayText(std::string(ProgramTitle) + " - Setup of " + db_.Config.TestName));
    tabOptions->setCurrentIndex(TabBasic);
    // Set by hand because the Basic page is already current, so setCurrentIndex emits no
    // currentChanged for tabChanged to act on.
    cmdTabDefaults->setEnabled(false);
    placeWindow();
}

void Options::setFolderPicker(FolderPicker picker)
{
    reports_->setFolderPicker(std::move(picker));
}

void Options::placeWindow()
{
    // Centred over the parent's top-level window; with no parent the dialog stays where the window
    // system puts it.
    QWidget *main = parentWidget() ? parentWidget()->window() : nullptr;
    if (!main)
        return;
    const QRect m = main->frameGeometry();
    move(m.left() + (m.width() - width()) / 2, m.top() + (m.height() - height()) / 2);
}

void Options::LoadOptionsForm()
{
    const TestConfiguration &c = db_.Config;
    setWindowTitle(displayText(std::string(ProgramTitle) + " - Setup of " + c.TestName));
    for (OptionsTab *tab : tabs_)
        tab->load(c);
}

// ---- Buttons and tabs ----------------------------------------------------------------------

void Options::reject()
{
    cancel();
}

void Options::cancel()
{
    // The database is closed only if open, so a cancel after a failed store, which already closed
    // it, does not close it twice.
    if (db_.DBIsOpen())
        db_.CloseDataBase();
    controls_.showDBState("");
    controls_.showActivity("");
    emit testClosed();
    QDialog::reject();
}

void Options::tabChanged(int index)
{
    // The Basic page has no defaults, so the button is off there and on for the other pages.
    cmdTabDefaults->setEnabled(index != TabBasic);
}

void Options::setTabDefaults()
{
    // The cast holds because every page added to tabOptions comes from tabs_.
    static_cast<OptionsTab *>(tabOptions->currentWidget())->setDefaults();
}

// ---- OK -----------------------------------------------------------------------------------

bool Options::ValidateOptions()
{
    // all_of stops at the first tab that refuses, so later tabs are not checked and the refusing
    // tab is left in front.
    return std::all_of(tabs_.begin(), tabs_.end(), [](OptionsTab *tab) { return tab->validate(); });
}

void Options::SaveOptionsForm()
{
    TestConfiguration &c = db_.Config;
    for (const OptionsTab *tab : tabs_)
        tab->save(c);
}

bool Options::confirm()
{
    if (!ValidateOptions())
        return false;
    // With no starting URL the user must answer Yes to go on; any other answer leaves the dialog
    // open.
    if (basic_->startURLCount() == 0 &&
        prompter_.ask(ProgramTitle,
                      std::string("You have not entered any Starting URL's to test.") + CRLF +
                          "Are you sure you are finished?",
                      BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes)
        return false;

    controls_.setBusyPointer(true);
    SaveOptionsForm();
    // A failed store closes the database; the file stays this program's while the dialog waits
    // for OK again.
    if (!heldTest_)
        heldTest_ = db_.fileLock();
    // A database closed by an earlier failed store is opened again before the write.
    const bool stored = (db_.DBIsOpen() || db_.OpenDataBase()) && db_.PutINIDBData();
    if (!stored && isVisible()) {
        // The box has said why (a full disk, a write refused): the dialog stays open with
        // everything the user typed, so OK can be pressed again once the cause is mended.
        controls_.setBusyPointer(false);
        return false;
    }
    // Without a shown dialog a failed store ends as Cancel: the database is closed and the dialog
    // finishes rejected.
    if (!stored && db_.DBIsOpen())
        db_.CloseDataBase();
    done(stored ? QDialog::Accepted : QDialog::Rejected);
    // Lets events queued by done() run before the busy pointer is taken away.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    controls_.setBusyPointer(false);
    return stored;
}

} // namespace trawlix
