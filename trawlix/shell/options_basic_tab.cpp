#include "trawlix/shell/options_dialog.h"

#include "trawlix/database/test_database.h"
#include "trawlix/engine/run_hooks.h"
#include "trawlix/engine/text/url_parse.h"
#include "trawlix/platform/display_text.h"
#include "trawlix/platform/password_store.h"
#include "trawlix/platform/prompter.h"
#include "trawlix/shell/twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace trawlix {

namespace {

constexpr int TabBasic = 0;
constexpr int TabTestOptions = 1;
constexpr int TabNetiquette = 2;
constexpr int TabReports = 3;

constexpr int buttonWidthTwips = 1155;
constexpr int buttonHeightTwips = 315;
constexpr int buttonTopTwips = 4920;

// A starting URL entry keeps its whole text (with the protected password) under this role.
constexpr int EntryRole = Qt::UserRole + 1;

const char *const CRLF = "\r\n";

QString qs(const std::string &text) { return QString::fromStdString(text); }
std::string bytes(const QString &text) { return text.toStdString(); }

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

QGroupBox *frame(const char *name, const QString &title, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QLabel *label(const QString &text, QWidget *parent, const char *name = nullptr)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    if (name)
        l->setObjectName(QLatin1String(name));
    return l;
}

template <typename W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The small number boxes: centred red text.
QLineEdit *numberBox(const char *name, QWidget *parent)
{
    auto *box = named(new QLineEdit(parent), name);
    box->setAlignment(Qt::AlignCenter);
    QPalette p = box->palette();
    p.setColor(QPalette::Text, Qt::red);
    box->setPalette(p);
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    return box;
}

void setTight(QLayout *layout)
{
    layout->setContentsMargins(6, 2, 6, 4);
    layout->setSpacing(2);
}

} // namespace

Options::Options(TestDatabase &db, Prompter &prompter, PasswordStore &passwords,
                 RunControls &controls, QWidget *parent)
    : QDialog(parent), db_(db), prompter_(prompter), passwords_(passwords), controls_(controls)
{
    setObjectName(QStringLiteral("Options"));
    // Fixed border, no minimise, maximise or close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Trawlix Link Test Setup"));
    setModal(true);

    const Twips tw(this);

    tabOptions = named(new QTabWidget(this), "tabOptions");
    const char *tabNames[] = {"Basic", "Test Options", "Netiquette", "Reports"};
    for (const char *tabName : tabNames) {
        auto *page = new QWidget;
        page->setObjectName(QLatin1String(tabName));
        tabOptions->addTab(page, QLatin1String(tabName));
    }
    buildBasicTab(tabOptions->widget(TabBasic));
    buildTestOptionsTab(tabOptions->widget(TabTestOptions));
    buildNetiquetteTab(tabOptions->widget(TabNetiquette));
    buildReportsTab(tabOptions->widget(TabReports));

    cmdCancel = named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    cmdTabDefaults = named(new QPushButton(QStringLiteral("Tab Defaults"), this), "cmdTabDefaults");
    cmdOK = named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    // Enter belongs to the entry boxes, never to a button.
    for (QPushButton *b : {cmdCancel, cmdTabDefaults, cmdOK, cmdRptDir}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // The tab control and the buttons at their design places; the window grows only when the
    // tab pages need more room than the design gave them with this font.
    const QSize need = tabOptions->minimumSizeHint();
    const int tabWidth = std::max(tw.x(8115), need.width());
    const int tabHeight = std::max(tw.y(4755), need.height());
    tabOptions->setGeometry(tw.x(60), tw.y(60), tabWidth, tabHeight);
    const int extraHeight = tabHeight - tw.y(4755);
    const int width = std::max(tw.x(widthTwips), tabWidth + 2 * tw.x(60));
    setFixedSize(width, tw.y(heightTwips) + extraHeight);

    // Buttons spaced evenly: gap = (dialog width - 3 button widths) / 4.
    const double widthInTwips = tw.fromX(width);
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
    pnlRobot->setText(QStringLiteral("These items are used to help ensure that\n"
                                     "Trawlix Link Test\n"
                                     "is a well behaved WWW Robot.\n"
                                     "See Help file for details."));
    tabOptions->setCurrentIndex(TabBasic);
    cmdTabDefaults->setEnabled(false);
    placeWindow();

    folderPicker_ = [](QWidget *owner, const QString &start) {
        return QFileDialog::getExistingDirectory(owner, QStringLiteral("Select Directory"), start,
                                                 QFileDialog::ShowDirsOnly);
    };
}

Options::~Options() = default;

void Options::buildBasicTab(QWidget *page)
{
    auto *outer = new QVBoxLayout(page);
    setTight(outer);

    auto *SSFrame1 = frame("SSFrame1", QStringLiteral("Starting URL's"), page);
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
    auto *frameSkip = frame("frameSkip", QStringLiteral("URL's to Skip"), page);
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
    auto *Label5 = label(QStringLiteral("Check only 'Home' site"), page, "Label5");
    Label5->setAlignment(Qt::AlignCenter);
    home->addWidget(Label5);
    chkOnlyHome = named(new QCheckBox(page), "chkOnlyHome");
    home->addWidget(chkOnlyHome, 0, Qt::AlignHCenter);
    home->addStretch();
    row->addLayout(home, 1);
    outer->addLayout(row, 1);

    connect(txtStartURL, &QLineEdit::returnPressed, this, &Options::addStartURL);
    connect(txtID, &QLineEdit::returnPressed, this, &Options::addStartURL);
    connect(txtPassword, &QLineEdit::returnPressed, this, &Options::addStartURL);
    connect(txtSkipURL, &QLineEdit::returnPressed, this, &Options::addSkipURL);
    connect(lstStartURL, &QListWidget::itemDoubleClicked, this, &Options::moveStartURLBack);
    connect(lstSkipURL, &QListWidget::itemDoubleClicked, this, &Options::moveSkipURLBack);
    lstStartURL->installEventFilter(this);
    lstSkipURL->installEventFilter(this);
}

void Options::buildTestOptionsTab(QWidget *page)
{
    auto *outer = new QHBoxLayout(page);
    setTight(outer);

    auto *SSFrame3 = frame("SSFrame3", QStringLiteral("Proxy Server Setup"), page);
    auto *p = new QVBoxLayout(SSFrame3);
    setTight(p);
    chkUseProxy = named(new QCheckBox(QStringLiteral("Use Proxy Server"), SSFrame3), "chkUseProxy");
    Label8 = label(QStringLiteral("HTTP Proxy (Host:Port)"), SSFrame3, "Label8");
    txtProxyHost = named(new QLineEdit(SSFrame3), "txtProxyHost");
    chkProxyDNS = named(new QCheckBox(QStringLiteral("Proxy to handle DNS"), SSFrame3), "chkProxyDNS");
    SSFrame12 = frame("SSFrame12", QStringLiteral("No Proxy for these Hosts"), SSFrame3);
    auto *n = new QVBoxLayout(SSFrame12);
    setTight(n);
    Label12 = label(QStringLiteral("Enter Host:Port"), SSFrame12, "Label12");
    txtNoProxyHost = named(new QLineEdit(SSFrame12), "txtNoProxyHost");
    Label16 = label(QStringLiteral("No proxies for:"), SSFrame12, "Label16");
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
    auto *SSFrame6 = frame("SSFrame6", QStringLiteral("Timeouts(seconds)"), page);
    auto *t = new QGridLayout(SSFrame6);
    setTight(t);
    txtWaitConnect = numberBox("txtWaitConnect", SSFrame6);
    txtWaitResponse = numberBox("txtWaitResponse", SSFrame6);
    t->addWidget(label(QStringLiteral("Wait Connect"), SSFrame6), 0, 0);
    t->addWidget(txtWaitConnect, 0, 1);
    t->addWidget(label(QStringLiteral("Wait Response"), SSFrame6), 1, 0);
    t->addWidget(txtWaitResponse, 1, 1);
    right->addWidget(SSFrame6);

    auto *SSFrame4 = frame("SSFrame4", QStringLiteral("CGI Testing"), page);
    auto *c = new QVBoxLayout(SSFrame4);
    setTight(c);
    chkCGI = named(new QCheckBox(QStringLiteral("Test CGI URL's"), SSFrame4), "chkCGI");
    c->addWidget(chkCGI);
    right->addWidget(SSFrame4);

    auto *Frame3D1 = frame("Frame3D1", QStringLiteral("Retries"), page);
    auto *r = new QHBoxLayout(Frame3D1);
    setTight(r);
    txtRetries = numberBox("txtRetries", Frame3D1);
    r->addWidget(label(QStringLiteral("Number of Retries"), Frame3D1));
    r->addWidget(txtRetries);
    right->addWidget(Frame3D1);
    right->addStretch();
    outer->addLayout(right, 2);

    connect(chkUseProxy, &QCheckBox::toggled, this, &Options::useProxyClicked);
    connect(txtNoProxyHost, &QLineEdit::returnPressed, this, &Options::addNoProxyHost);
    connect(lstNoProxyHost, &QListWidget::itemDoubleClicked, this, &Options::moveNoProxyHostBack);
    lstNoProxyHost->installEventFilter(this);
    txtProxyHost->installEventFilter(this);
}

void Options::buildNetiquetteTab(QWidget *page)
{
    auto *outer = new QVBoxLayout(page);
    setTight(outer);

    auto *SSFrame13 = frame("SSFrame13", QStringLiteral("'Robots.txt' override control"), page);
    auto *r = new QVBoxLayout(SSFrame13);
    setTight(r);
    chkIgnoreRobottxt = named(new QCheckBox(QStringLiteral("Ignore 'robots.txt' exclusions"), SSFrame13),
                              "chkIgnoreRobottxt");
    r->addWidget(chkIgnoreRobottxt);
    outer->addWidget(SSFrame13);

    auto *SSFrame8 = frame("SSFrame8",
                           QStringLiteral("Server Log Info (so WebMasters can contact you if "
                                          "Trawlix causes any problems)"),
                           page);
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
                           page);
    auto *s = new QGridLayout(SSFrame7);
    setTight(s);
    chkNoSpeedLimit = named(new QCheckBox(QStringLiteral("No Speed Limit"), SSFrame7), "chkNoSpeedLimit");
    Label15 = label(QStringLiteral("Maximum number of requests per minute to one server:"), SSFrame7,
                    "Label15");
    txtMaxPerMin = named(new QLineEdit(SSFrame7), "txtMaxPerMin");
    txtMaxPerMin->setFixedWidth(txtMaxPerMin->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    s->addWidget(chkNoSpeedLimit, 0, 0, 1, 2);
    s->addWidget(Label15, 1, 0);
    s->addWidget(txtMaxPerMin, 1, 1, Qt::AlignLeft);
    s->setColumnStretch(1, 1);
    outer->addWidget(SSFrame7);

    pnlRobot = label(QString(), page, "pnlRobot");
    pnlRobot->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlRobot->setAlignment(Qt::AlignCenter);
    pnlRobot->setMargin(2);
    outer->addWidget(pnlRobot, 0, Qt::AlignHCenter);
    outer->addStretch();

    connect(chkNoSpeedLimit, &QCheckBox::toggled, this, &Options::noSpeedLimitClicked);
}

void Options::buildReportsTab(QWidget *page)
{
    auto *outer = new QHBoxLayout(page);
    setTight(outer);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    outer->addLayout(left, 1);
    outer->addLayout(right, 1);

    auto *SSFrame5 = frame("SSFrame5", QStringLiteral("On completion of run, automatically produce:"), page);
    auto *a = new QHBoxLayout(SSFrame5);
    setTight(a);
    chkHTMLRpt = named(new QCheckBox(QStringLiteral("HTML Reports"), SSFrame5), "chkHTMLRpt");
    chkPrintRpt = named(new QCheckBox(QStringLiteral("Printed Reports"), SSFrame5), "chkPrintRpt");
    a->addWidget(chkHTMLRpt);
    a->addWidget(chkPrintRpt);
    left->addWidget(SSFrame5);

    auto *SSFrame11 = frame("SSFrame11", QStringLiteral("Select the HTML Reports Directory"), page);
    auto *d = new QGridLayout(SSFrame11);
    setTight(d);
    txtRptDir = named(new QLineEdit(SSFrame11), "txtRptDir");
    txtRptDir->setReadOnly(true); // typing into it has no effect
    cmdRptDir = named(new QPushButton(QStringLiteral("Select"), SSFrame11), "cmdRptDir");
    chkMultiReports = named(new QCheckBox(QStringLiteral("Allow multiple report sets in directory"), SSFrame11),
                            "chkMultiReports");
    d->addWidget(txtRptDir, 0, 0);
    d->addWidget(cmdRptDir, 0, 1);
    d->addWidget(chkMultiReports, 1, 0, 1, 2);
    left->addWidget(SSFrame11);

    auto *SSFrame9 = frame("SSFrame9", QStringLiteral("Sort by"), page);
    auto *o = new QVBoxLayout(SSFrame9);
    setTight(o);
    optSrtPage = named(new QRadioButton(QStringLiteral("Page URL, showing referenced links"), SSFrame9), "optSrtPage");
    optSrtProblem = named(new QRadioButton(QStringLiteral("Referenced links, showing page URL's"), SSFrame9),
                          "optSrtProblem");
    optSrtError = named(new QRadioButton(QStringLiteral("By Result code"), SSFrame9), "optSrtError");
    o->addWidget(optSrtPage);
    o->addWidget(optSrtProblem);
    o->addWidget(optSrtError);
    left->addWidget(SSFrame9);
    left->addStretch();

    auto *SSFrame10 = frame("SSFrame10", QStringLiteral("Report Grouping"), page);
    auto *gr = new QVBoxLayout(SSFrame10);
    setTight(gr);
    optSeparate = named(new QRadioButton(QStringLiteral("Broken, Can't Check, etc. separated"), SSFrame10),
                        "optSeparate");
    optTogether = named(new QRadioButton(QStringLiteral("Show all types together"), SSFrame10), "optTogether");
    gr->addWidget(optSeparate);
    gr->addWidget(optTogether);
    right->addWidget(SSFrame10);

    auto *Frame3D2 = frame("Frame3D2", QStringLiteral("Can't Check Filter"), page);
    auto *f = new QGridLayout(Frame3D2);
    setTight(f);
    f->setHorizontalSpacing(4);
    f->addWidget(label(QStringLiteral("No 'can't check' messages for:"), Frame3D2), 0, 0, 1, 3);
    const std::pair<QCheckBox **, std::pair<const char *, const char *>> filters[] = {
        {&chkFtp, {"chkFtp", "ftp URL's"}},
        {&chkGopher, {"chkGopher", "gopher URL's"}},
        {&chkMail, {"chkMail", "mailto URL's"}},
        {&chkNews, {"chkNews", "news URL's"}},
        {&chkNNTP, {"chkNNTP", "nntp URL's"}},
        {&chkTelnet, {"chkTelnet", "telnet URL's"}},
        {&chkWAIS, {"chkWAIS", "wais URL's"}},
        {&chkFile, {"chkFile", "file URL's"}},
        {&chkProspero, {"chkProspero", "prospero URL's"}},
    };
    int i = 0;
    for (const auto &[box, texts] : filters) {
        *box = named(new QCheckBox(QLatin1String(texts.second), Frame3D2), texts.first);
        f->addWidget(*box, 1 + i / 3, i % 3);
        ++i;
    }
    right->addWidget(Frame3D2);

    auto *Frame3D3 = frame("Frame3D3", QStringLiteral("Warning filter"), page);
    auto *w = new QHBoxLayout(Frame3D3);
    setTight(w);
    auto *warnText = label(QStringLiteral("No warnings for missing <html>,</html>, <head>,</head>,<body>, "
                                          "or </body> tags"),
                           Frame3D3);
    warnText->setWordWrap(true);
    chkWarn = named(new QCheckBox(Frame3D3), "chkWarn");
    w->addWidget(warnText, 1);
    w->addWidget(chkWarn);
    right->addWidget(Frame3D3);

    auto *SSFrame2 = frame("SSFrame2", QStringLiteral("SkippedFilter"), page);
    auto *k = new QVBoxLayout(SSFrame2);
    setTight(k);
    chkSkipped = named(new QCheckBox(QStringLiteral("No messages for skipped URL's"), SSFrame2), "chkSkipped");
    k->addWidget(chkSkipped);
    right->addWidget(SSFrame2);
    right->addStretch();

    connect(cmdRptDir, &QPushButton::clicked, this, &Options::chooseReportFolder);
}

void Options::placeWindow()
{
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
    chkFtp->setChecked(c.FTP);
    chkGopher->setChecked(c.Gopher);
    chkMail->setChecked(c.Mail);
    chkNews->setChecked(c.News);
    chkNNTP->setChecked(c.NNTP);
    chkTelnet->setChecked(c.Telnet);
    chkWAIS->setChecked(c.WAIS);
    chkFile->setChecked(c.File);
    chkProspero->setChecked(c.Prospero);
    chkWarn->setChecked(c.Warn);
    chkSkipped->setChecked(c.Skipped);
    chkCGI->setChecked(c.DoCGI);
    txtRetries->setText(QString::number(c.Retries));
    txtWaitConnect->setText(QString::number(c.WaitConnect));
    txtWaitResponse->setText(QString::number(c.WaitResponse));

    chkUseProxy->setChecked(c.UseProxy);
    txtNoProxyHost->clear();
    lstNoProxyHost->clear();
    if (c.UseProxy) {
        chkProxyDNS->setChecked(c.ProxyDNS);
        txtProxyHost->setText(qs(c.ProxyServer));
        for (int i = 0; i < c.DontProxyCount && i < int(c.DontProxy.size()); ++i)
            lstNoProxyHost->addItem(qs(c.DontProxy[size_t(i)]));
    } else {
        txtProxyHost->clear();
        chkProxyDNS->setChecked(false);
    }
    useProxyClicked();

    chkHTMLRpt->setChecked(c.HTMLReport);
    chkPrintRpt->setChecked(c.PrintedReport);
    optSrtPage->setChecked(c.SortPage);
    optSrtProblem->setChecked(c.SortProblem);
    optSrtError->setChecked(c.SortError);
    optSeparate->setChecked(c.SeparateReport);
    optTogether->setChecked(c.TogetherReport);
    txtRptDir->setText(qs(c.ReportDir));
    txtRptDir->setCursorPosition(0);
    chkMultiReports->setChecked(c.ReportMulti);

    txtEmail->setText(qs(c.EMail));
    chkNoEmail->setChecked(c.NoEMail);
    chkNoSpeedLimit->setChecked(c.NoSpeedLimit);
    noSpeedLimitClicked();
    txtMaxPerMin->setText(QString::number(c.MaxPerMin));
    chkIgnoreRobottxt->setChecked(c.IgnoreRobotstxt);
}

// ---- Buttons, tabs and enabling ---------------------------------------------------------

void Options::reject()
{
    cancel();
}

void Options::cancel()
{
    if (db_.DBIsOpen())
        db_.CloseDataBase();
    controls_.showDBState("");
    controls_.showActivity("");
    emit testClosed();
    QDialog::reject();
}

void Options::tabChanged(int index)
{
    cmdTabDefaults->setEnabled(index != TabBasic);
}

void Options::setTabDefaults()
{
    switch (tabOptions->currentIndex()) {
    case TabTestOptions:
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
        break;
    case TabNetiquette:
        chkNoSpeedLimit->setChecked(true);
        noSpeedLimitClicked();
        txtMaxPerMin->setText(QStringLiteral("12"));
        chkNoEmail->setChecked(false);
        txtEmail->clear();
        chkIgnoreRobottxt->setChecked(false);
        break;
    case TabReports:
        for (QCheckBox *b : {chkFtp, chkGopher, chkMail, chkNews, chkNNTP, chkTelnet, chkWAIS,
                             chkFile, chkProspero, chkWarn, chkSkipped, chkHTMLRpt, chkPrintRpt})
            b->setChecked(false);
        optSrtPage->setChecked(true);
        optSeparate->setChecked(true);
        txtRptDir->setText(qs(db_.dataDirectory() + "/Reports"));
        txtRptDir->setCursorPosition(0);
        chkMultiReports->setChecked(true);
        break;
    default:
        break;
    }
}

void Options::useProxyClicked()
{
    const bool on = chkUseProxy->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{Label8, SSFrame12, txtProxyHost, chkProxyDNS,
                                                       Label12, Label16, txtNoProxyHost,
                                                       lstNoProxyHost})
        w->setEnabled(on);
}

void Options::noSpeedLimitClicked()
{
    const bool limited = !chkNoSpeedLimit->isChecked();
    Label15->setEnabled(limited);
    txtMaxPerMin->setEnabled(limited);
}

void Options::chooseReportFolder()
{
    QString start;
    const QFileInfo current(txtRptDir->text());
    if (!txtRptDir->text().isEmpty() && current.isDir())
        start = current.absoluteFilePath();
    const QString chosen = folderPicker_(this, start);
    if (!chosen.isEmpty()) {
        txtRptDir->setText(chosen);
        txtRptDir->setCursorPosition(0);
    }
}

// ---- Keys and focus ---------------------------------------------------------------------

bool Options::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *list = qobject_cast<QListWidget *>(watched);
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool ctrlD = key->key() == Qt::Key_D && (key->modifiers() & Qt::ControlModifier);
        if (list && (key->key() == Qt::Key_Delete || ctrlD)) {
            removeSelectedLine(list);
            return true;
        }
    }
    if (watched == txtProxyHost && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Leaving for another window is not leaving the box; nor is going to Cancel, which
        // must stay possible with a bad entry in the box.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isVisible() &&
            QApplication::focusWidget() != cmdCancel && !txtProxyHost->text().isEmpty())
            checkProxyHost();
    }
    return QDialog::eventFilter(watched, event);
}

void Options::removeSelectedLine(QListWidget *list)
{
    const int row = list->currentRow();
    if (row < 0 || !list->item(row)->isSelected())
        return;
    delete list->takeItem(row);
    if (list->count() == 0) {
        list->setCurrentRow(-1);
        return;
    }
    list->setCurrentRow(row > 0 ? row - 1 : 0);
}

bool Options::checkProxyHost()
{
    if (checkingProxy_)
        return true;
    ProxyHostEntry entry;
    std::string message;
    if (ParseProxyHost(bytes(txtProxyHost->text()), entry, message) == 0)
        return true;
    checkingProxy_ = true;
    exclaim(std::string("Check the Proxy Host Entry") + CRLF + message);
    txtProxyHost->setFocus();
    checkingProxy_ = false;
    return false;
}

void Options::exclaim(const std::string &text)
{
    prompter_.tell(ProgramTitle, text, BoxIcon::Exclamation);
}

// ---- The entry boxes --------------------------------------------------------------------

bool Options::ValidateStartURLEntry(std::string &storedPassword)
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
    db_.Config.DoCGI = chkCGI->isChecked();
    std::string message;
    if (!IsValidURL(url, message, db_.Config.DoCGI)) {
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

bool Options::addStartURL()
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

void Options::moveStartURLBack(QListWidgetItem *item)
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

bool Options::addSkipURL()
{
    const char *heading = "Check the entered URL to skip";
    db_.Config.DoCGI = true;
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

void Options::moveSkipURLBack(QListWidgetItem *item)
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

bool Options::addNoProxyHost()
{
    if (txtNoProxyHost->text().isEmpty())
        return false;
    ProxyHostEntry entry;
    std::string message;
    if (ParseProxyHost(bytes(txtNoProxyHost->text()), entry, message) != 0) {
        exclaim(std::string("Check the 'No Proxy for Host' Entry") + CRLF + message);
        txtNoProxyHost->setFocus();
        return false;
    }
    lstNoProxyHost->addItem(txtNoProxyHost->text());
    txtNoProxyHost->clear();
    return true;
}

void Options::moveNoProxyHostBack(QListWidgetItem *item)
{
    if (!item)
        return;
    txtNoProxyHost->setText(item->text());
    delete lstNoProxyHost->takeItem(lstNoProxyHost->row(item));
}

// ---- OK -----------------------------------------------------------------------------------

void Options::refuse(int tab, const std::string &text)
{
    if (!text.empty())
        prompter_.tell(ProgramTitle, text, BoxIcon::Critical);
    tabOptions->setCurrentIndex(tab);
}

bool Options::validateNumber(QLineEdit *box, int low, const char *message)
{
    box->setText(box->text().trimmed());
    bool whole = false;
    const int value = box->text().toInt(&whole, 10);
    if (whole && value >= low && value <= 32767)
        return true;
    refuse(TabTestOptions, message);
    return false;
}

bool Options::validateReportFolder()
{
    txtRptDir->setText(txtRptDir->text().trimmed());
    if (!chkHTMLRpt->isChecked())
        return true;
    const std::string folder = bytes(txtRptDir->text());
    if (folder.empty()) {
        refuse(TabReports, "You must specify a directory for HTML reports");
        return false;
    }
    const std::filesystem::path path(folder);
    if (!path.is_absolute()) {
        refuse(TabReports, "You must specify a full path to the Report Directory");
        return false;
    }
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        refuse(TabReports, std::string("Error checking for the Report Directory") + CRLF +
                               "Error code: " + std::to_string(ec.value()) + " " + ec.message());
        return false;
    }
    if (std::filesystem::is_directory(status))
        return true;
    if (std::filesystem::exists(status)) {
        const std::error_code notDir = std::make_error_code(std::errc::not_a_directory);
        refuse(TabReports, std::string("Error checking for the Report Directory") + CRLF +
                               "Error code: " + std::to_string(notDir.value()) + " " +
                               notDir.message());
        return false;
    }
    const std::string question =
        "The report directory " + folder + " does not exist!" + CRLF + "Create it now?" + CRLF +
        CRLF + "     You must select or create a report directory." + CRLF +
        "     Answer 'Yes' to create the directory." + CRLF +
        "     Answer 'No' to return to the 'Reports' tab to choose the reports directory.";
    if (prompter_.ask(ProgramTitle, question, BoxIcon::Question, BoxButtons::YesNo) !=
        BoxAnswer::Yes) {
        refuse(TabReports, "");
        return false;
    }
    std::error_code made;
    std::filesystem::create_directory(path, made);
    if (made) {
        refuse(TabReports, std::string("Error attempting to create the Report Directory") + CRLF +
                               "Error code: " + std::to_string(made.value()) + " " +
                               made.message());
        return false;
    }
    return true;
}

bool Options::ValidateOptions()
{
    if (!txtStartURL->text().isEmpty()) {
        addStartURL();
        if (!txtStartURL->text().isEmpty()) {
            refuse(TabBasic, "");
            return false;
        }
    }
    if (!txtSkipURL->text().isEmpty()) {
        addSkipURL();
        if (!txtSkipURL->text().isEmpty()) {
            refuse(TabBasic, "");
            return false;
        }
    }
    if (!txtNoProxyHost->text().isEmpty()) {
        addNoProxyHost();
        if (!txtNoProxyHost->text().isEmpty()) {
            refuse(TabTestOptions, "");
            return false;
        }
    }
    if (chkUseProxy->isChecked()) {
        if (txtProxyHost->text().isEmpty()) {
            refuse(TabTestOptions,
                   std::string("You have indicated that a Proxy Server should be used,") + CRLF +
                       "but have not supplied any server information!");
            return false;
        }
        // The entries are checked as they are typed, but the proxy box only when it loses
        // the focus and the list lines may come from the database: check them all again.
        ProxyHostEntry entry;
        std::string message;
        if (ParseProxyHost(bytes(txtProxyHost->text()), entry, message) != 0) {
            exclaim(std::string("Check the Proxy Host Entry") + CRLF + message);
            refuse(TabTestOptions, "");
            return false;
        }
        for (int i = 0; i < lstNoProxyHost->count(); ++i) {
            if (ParseProxyHost(bytes(lstNoProxyHost->item(i)->text()), entry, message) != 0) {
                exclaim(std::string("Check the 'No Proxy for Host' Entry") + CRLF + message);
                lstNoProxyHost->setCurrentRow(i);
                refuse(TabTestOptions, "");
                return false;
            }
        }
    }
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
    if (!chkNoEmail->isChecked() &&
        (txtEmail->text().isEmpty() || !txtEmail->text().contains(QLatin1Char('@')))) {
        refuse(TabNetiquette, "An Internet E-mail address is required or you must indicate that "
                              "you will remain anonymous!");
        return false;
    }
    txtMaxPerMin->setText(txtMaxPerMin->text().trimmed());
    if (!chkNoSpeedLimit->isChecked()) {
        const QString text = txtMaxPerMin->text();
        bool whole = false;
        const int value = text.toInt(&whole, 10);
        if (text.isEmpty()) {
            refuse(TabNetiquette,
                   std::string("You must either indicate that there is 'No speed limit' or") +
                       CRLF +
                       "enter enter a vaue for the Maximum number hits per minute to one server!!");
            return false;
        }
        if (!whole) {
            refuse(TabNetiquette,
                   "The value entered for Maximum hits per minute to one server is not numeric!");
            return false;
        }
        if (value == 0) {
            refuse(TabNetiquette,
                   "The value entered for Maximum hits per minute to one server cannot be zero!");
            return false;
        }
        if (value < 1 || value > 32767) {
            refuse(TabNetiquette, "The value entered for Maximum hits per minute to one server "
                                  "must be from 1 to 32767!");
            return false;
        }
    }
    return validateReportFolder();
}

void Options::SaveOptionsForm()
{
    TestConfiguration &c = db_.Config;
    c.URLTest.clear();
    for (int i = 0; i < lstStartURL->count(); ++i)
        c.URLTest.push_back(entryOf(lstStartURL->item(i)));
    c.TestCount = int16_t(c.URLTest.size());
    c.URLSkip.clear();
    for (int i = 0; i < lstSkipURL->count(); ++i)
        c.URLSkip.push_back(bytes(lstSkipURL->item(i)->text()));
    c.SkipCount = int16_t(c.URLSkip.size());

    c.HomeSite = chkOnlyHome->isChecked();
    c.FTP = chkFtp->isChecked();
    c.Gopher = chkGopher->isChecked();
    c.Mail = chkMail->isChecked();
    c.News = chkNews->isChecked();
    c.NNTP = chkNNTP->isChecked();
    c.Telnet = chkTelnet->isChecked();
    c.WAIS = chkWAIS->isChecked();
    c.File = chkFile->isChecked();
    c.Prospero = chkProspero->isChecked();
    c.Warn = chkWarn->isChecked();
    c.Skipped = chkSkipped->isChecked();
    c.DoCGI = chkCGI->isChecked();
    c.HTMLReport = chkHTMLRpt->isChecked();
    c.PrintedReport = chkPrintRpt->isChecked();
    c.SortPage = optSrtPage->isChecked();
    c.SortProblem = optSrtProblem->isChecked();
    c.SortError = optSrtError->isChecked();
    c.SeparateReport = optSeparate->isChecked();
    c.TogetherReport = optTogether->isChecked();
    c.ReportMulti = chkMultiReports->isChecked();
    c.ReportDir = bytes(txtRptDir->text());

    // In range: ValidateOptions has checked them.
    c.Retries = int16_t(txtRetries->text().toInt());
    c.WaitConnect = int16_t(txtWaitConnect->text().toInt());
    c.WaitResponse = int16_t(txtWaitResponse->text().toInt());

    if (chkUseProxy->isChecked()) {
        c.UseProxy = true;
        c.ProxyServer = bytes(txtProxyHost->text());
        c.ProxyDNS = chkProxyDNS->isChecked();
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

    c.EMail = bytes(txtEmail->text());
    c.NoEMail = chkNoEmail->isChecked();
    c.NoSpeedLimit = chkNoSpeedLimit->isChecked();
    c.MaxPerMin = c.NoSpeedLimit ? int16_t(0) : int16_t(txtMaxPerMin->text().toInt());
    c.IgnoreRobotstxt = chkIgnoreRobottxt->isChecked();
}

bool Options::confirm()
{
    if (!ValidateOptions())
        return false;
    if (lstStartURL->count() == 0 &&
        prompter_.ask(ProgramTitle,
                      std::string("You have not entered any Starting URL's to test.") + CRLF +
                          "Are you sure you are finished?",
                      BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes)
        return false;

    controls_.setBusyPointer(true);
    SaveOptionsForm();
    const bool stored = db_.PutINIDBData();
    if (!stored && db_.DBIsOpen())
        db_.CloseDataBase();
    done(stored ? QDialog::Accepted : QDialog::Rejected);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    controls_.setBusyPointer(false);
    return stored;
}

} // namespace trawlix
