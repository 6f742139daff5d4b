// The help page: its table of result codes is the engine's list, it has a section for each tab
// of the Options dialog, and F1 in the main window opens it.

#include "shell_fixture.h"

#include "trawlix/database/records.h"
#include "trawlix/engine/stored_codes.h"

#include <QFile>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

namespace shelltest {
namespace {

QString helpPage()
{
    // Reads the help page from the path given by TRAWLIX_HELP_PAGE. A failed open is recorded as a
    // test failure naming that path, and the function still returns what readAll gives, so the
    // caller's own checks go on and fail on the text.
    QFile file(QStringLiteral(TRAWLIX_HELP_PAGE));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << TRAWLIX_HELP_PAGE;
    return QString::fromUtf8(file.readAll());
}

// Removes every tag, decodes four entities and collapses whitespace. &amp; is replaced last so
// that an escaped entity stays escaped, e.g. "<b>A &amp;lt; B</b>\n" becomes "A &lt; B" and not "A
// < B".
QString plainText(QString html)
{
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return html.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"))
        .simplified();
}

// Gives the wording the help table uses in its third column for a result type. Any other type
// yields "?", so an unexpected type shows up as a difference in the compared text.
QString typeName(int resultType)
{
    switch (resultType) {
    case ResultBroken: return QStringLiteral("Broken");
    case ResultCant: return QStringLiteral("Can't Check");
    case ResultSkipped: return QStringLiteral("Skipped");
    case ResultWarning: return QStringLiteral("Warning");
    }
    return QStringLiteral("?");
}

// Cuts out the result-codes table and turns each row into "code|text|type" from its first three
// cells. These rows are compared, in order, with the same line built from each entry of
// StoredResultCodes(). The fourth cell, the advice, is only required to be non-empty.
TEST(HelpPage, TheTableOfResultCodesIsTheEnginesList)
{
    const QString page = helpPage();
    // DotMatchesEverythingOption lets "." cross line breaks, and the lazy ".*?" stops at the first
    // closing tag, so only the table with this id is taken.
    const QRegularExpressionMatch table = QRegularExpression(
        QStringLiteral("<table id=\"result-codes\">(.*?)</table>"),
        QRegularExpression::DotMatchesEverythingOption).match(page);
    ASSERT_TRUE(table.hasMatch());
    QStringList rows;
    QRegularExpressionMatchIterator row =
        QRegularExpression(QStringLiteral("<tr>(.*?)</tr>"),
                           QRegularExpression::DotMatchesEverythingOption)
            .globalMatch(table.captured(1));
    while (row.hasNext()) {
        QStringList cells;
        QRegularExpressionMatchIterator cell =
            QRegularExpression(QStringLiteral("<td>(.*?)</td>"),
                               QRegularExpression::DotMatchesEverythingOption)
                .globalMatch(row.next().captured(1));
        while (cell.hasNext())
            cells << plainText(cell.next().captured(1));
        // A row without <td> cells, such as one made of <th> cells, has nothing to compare.
        if (cells.isEmpty())
            continue; // the heading
        // Stops the test at the first row that does not have exactly four cells, printing its
        // cells joined by "|".
        ASSERT_EQ(cells.size(), 4) << cells.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(cells[3].isEmpty()) << "no advice for " << cells[0].toStdString();
        rows << cells.mid(0, 3).join(QLatin1Char('|'));
    }
    QStringList engine;
    for (const StoredCode &code : StoredResultCodes())
        engine << QString::number(code.code) + QLatin1Char('|') +
                      QString::fromStdString(code.text) + QLatin1Char('|') +
                      typeName(code.resultType);
    // Joined strings are compared rather than lists, so a failure prints both whole tables and
    // shows extra, missing or reordered codes.
    EXPECT_EQ(rows.join(QLatin1Char('\n')).toStdString(), engine.join(QLatin1Char('\n')).toStdString());
}

class HelpPageTest : public ShellTest {};

TEST_F(HelpPageTest, EveryOptionsTabHasASection)
{
    // Options needs an open database with its defaults set before it can be built, so one is
    // created in the test's home folder.
    db->DBPath = home().file("tabs.mdb");
    ASSERT_TRUE(db->CreateDataBase());
    db->SetConfigurationDefaults();
    NullRunControls controls;
    Options options(*db, prompter, *passwords, controls);
    auto *tabs = options.findChild<QTabWidget *>(QStringLiteral("tabOptions"));
    ASSERT_NE(tabs, nullptr);
    const QString page = helpPage();
    for (int i = 0; i < tabs->count(); ++i) {
        // tabText returns a copy, so removing the mnemonic "&" here leaves the tab unchanged. For
        // example, "&General" must appear in the page as ">General</h3>".
        const QString heading = QStringLiteral(">") + tabs->tabText(i).remove(QLatin1Char('&')) +
                                QStringLiteral("</h3>");
        EXPECT_TRUE(page.contains(heading)) << tabs->tabText(i).toStdString();
    }
}

TEST_F(HelpPageTest, F1InTheMainWindowOpensThePage)
{
    QList<QUrl> opened;
    // The launcher is replaced by one that records each URL and reports success. A single F1 press
    // must then open exactly the help page's file URL and show no box.
    settings.openUrl = [&](const QUrl &url) {
        opened << url;
        return true;
    };
    makeWindow();
    ASSERT_EQ(window->startUp({}), std::nullopt);
    window->show();
    window->activateWindow();
    // The key is sent only after the window is active, so F1 is handled as it would be for a user
    // at the keyboard.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(paths.helpPagePath())));
    EXPECT_TRUE(prompter.boxes().empty());
}

// Where no browser can be started, a box says so and where the page is: with a launcher that
// fails, and with the desktop's own, which has none here.
TEST_F(HelpPageTest, HelpThatNoBrowserCanShowIsTold)
{
    const std::string told = "No web browser could be started to show the help page.\r\nIt is at: " +
                             paths.helpPagePath();
    int tries = 0;
    // This launcher counts its calls and fails. tries == 1 shows the window asks once and does not
    // retry before telling the user.
    settings.openUrl = [&](const QUrl &) {
        ++tries;
        return false;
    };
    makeWindow();
    ASSERT_EQ(window->startUp({}), std::nullopt);
    ASSERT_TRUE(prompter.boxes().empty());
    window->findChild<QAction *>(QStringLiteral("mnuHelpFile"))->trigger();
    EXPECT_EQ(tries, 1);
    ASSERT_EQ(prompter.boxes().size(), 1u);
    EXPECT_EQ(prompter.boxes()[0].caption, "Trawlix Link Test");
    EXPECT_EQ(prompter.lastText(), told);
    EXPECT_EQ(prompter.boxes()[0].icon, BoxIcon::Exclamation);

    // With no launcher of its own, the window uses the desktop's. The window is made again after
    // the change so the new setting is read.
    settings.openUrl = nullptr;
    makeWindow();
    ASSERT_EQ(window->startUp({}), std::nullopt);
    window->findChild<QAction *>(QStringLiteral("mnuHelpFile"))->trigger();
    // The prompter keeps the box from the first window, so the second failure brings the count to
    // two.
    ASSERT_EQ(prompter.boxes().size(), 2u);
    EXPECT_EQ(prompter.lastText(), told);
}

} // namespace
} // namespace shelltest
