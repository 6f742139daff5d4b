#pragma once
// The Options dialog `Options`: the four-tab set-up of one test (starting URLs, URLs to skip,
// test options, netiquette, reports). It edits the open test database's configuration and
// stores it on OK; Cancel closes the test database.
//
// Starting-URL passwords: each line of `lstStartURL` keeps its whole entry (URL, ID and the
// password in the protected form of PasswordStore) as item data; the line itself shows only
// "****" for a password. The plain password exists only while it sits in the masked
// `txtPassword` box.

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace trawlix {

class TestDatabase;
class Prompter;
class PasswordStore;
class RunControls;

class Options : public QDialog {
    Q_OBJECT
public:
    // db: the open test whose Config is edited; controls: the main window's status panels.
    Options(TestDatabase &db, Prompter &prompter, PasswordStore &passwords, RunControls &controls,
            QWidget *parent = nullptr);
    ~Options() override;

    // Fills the dialog from db.Config (called once after the dialog is made).
    void LoadOptionsForm();
    // Carries out OK: validates every tab, reads the dialog back into db.Config and stores it
    // (PutINIDBData). Answers true when the dialog closed accepted. Used by the OK button and,
    // without showing the dialog, by a delayed or command-line start.
    bool confirm();

    // The folder picker of the report folder: given the folder to start in (empty when the
    // report folder box names none), answers the chosen folder or "" when cancelled. The program
    // gives the folder picker window DirList; without one, Select does nothing.
    using FolderPicker = std::function<QString(QWidget *parent, const QString &startFolder)>;
    void setFolderPicker(FolderPicker picker) { folderPicker_ = std::move(picker); }

    // Dialog size and button size at design, in twips.
    static constexpr int widthTwips = 8265;
    static constexpr int heightTwips = 5310;

signals:
    // Cancel closed the test database; the main window empties its test-name panel.
    void testClosed();

public slots:
    // Any way of closing the dialog other than OK is Cancel.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildBasicTab(QWidget *page);
    void buildTestOptionsTab(QWidget *page);
    void buildNetiquetteTab(QWidget *page);
    void buildReportsTab(QWidget *page);
    void placeWindow();

    void cancel();
    void tabChanged(int index);
    void setTabDefaults();
    void useProxyClicked();
    void noSpeedLimitClicked();
    void chooseReportFolder();

    // Enter handlers: each answers true when the entry went into its list.
    bool addStartURL();
    bool addSkipURL();
    bool addNoProxyHost();
    bool ValidateStartURLEntry(std::string &storedPassword);
    void moveStartURLBack(QListWidgetItem *item);
    void moveSkipURLBack(QListWidgetItem *item);
    void moveNoProxyHostBack(QListWidgetItem *item);
    void removeSelectedLine(QListWidget *list);
    // False after the box; focus goes back to the proxy host box.
    bool checkProxyHost();

    bool ValidateOptions();
    bool validateNumber(QLineEdit *box, int low, const char *message);
    bool validateReportFolder();
    void SaveOptionsForm();
    void refuse(int tab, const std::string &text);
    void exclaim(const std::string &text);

    TestDatabase &db_;
    Prompter &prompter_;
    PasswordStore &passwords_;
    RunControls &controls_;
    FolderPicker folderPicker_;
    bool checkingProxy_ = false;

    QTabWidget *tabOptions = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdTabDefaults = nullptr;
    QPushButton *cmdOK = nullptr;

    // Basic
    QLineEdit *txtStartURL = nullptr;
    QLineEdit *txtID = nullptr;
    QLineEdit *txtPassword = nullptr;
    QListWidget *lstStartURL = nullptr;
    QLineEdit *txtSkipURL = nullptr;
    QListWidget *lstSkipURL = nullptr;
    QCheckBox *chkOnlyHome = nullptr;

    // Test Options
    QCheckBox *chkUseProxy = nullptr;
    QLabel *Label8 = nullptr;
    QLineEdit *txtProxyHost = nullptr;
    QCheckBox *chkProxyDNS = nullptr;
    QGroupBox *SSFrame12 = nullptr;
    QLabel *Label12 = nullptr;
    QLineEdit *txtNoProxyHost = nullptr;
    QLabel *Label16 = nullptr;
    QListWidget *lstNoProxyHost = nullptr;
    QLineEdit *txtWaitConnect = nullptr;
    QLineEdit *txtWaitResponse = nullptr;
    QCheckBox *chkCGI = nullptr;
    QLineEdit *txtRetries = nullptr;

    // Netiquette
    QCheckBox *chkIgnoreRobottxt = nullptr;
    QLineEdit *txtEmail = nullptr;
    QCheckBox *chkNoEmail = nullptr;
    QCheckBox *chkNoSpeedLimit = nullptr;
    QLabel *Label15 = nullptr;
    QLineEdit *txtMaxPerMin = nullptr;
    QLabel *pnlRobot = nullptr;

    // Reports
    QCheckBox *chkHTMLRpt = nullptr;
    QCheckBox *chkPrintRpt = nullptr;
    QLineEdit *txtRptDir = nullptr;
    QPushButton *cmdRptDir = nullptr;
    QCheckBox *chkMultiReports = nullptr;
    QRadioButton *optSrtPage = nullptr;
    QRadioButton *optSrtProblem = nullptr;
    QRadioButton *optSrtError = nullptr;
    QRadioButton *optSeparate = nullptr;
    QRadioButton *optTogether = nullptr;
    QCheckBox *chkFtp = nullptr;
    QCheckBox *chkGopher = nullptr;
    QCheckBox *chkMail = nullptr;
    QCheckBox *chkNews = nullptr;
    QCheckBox *chkNNTP = nullptr;
    QCheckBox *chkTelnet = nullptr;
    QCheckBox *chkWAIS = nullptr;
    QCheckBox *chkFile = nullptr;
    QCheckBox *chkProspero = nullptr;
    QCheckBox *chkWarn = nullptr;
    QCheckBox *chkSkipped = nullptr;
};

} // namespace trawlix
