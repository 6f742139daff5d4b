/*
 * Builds the program's dialogs from Qt widgets: the choice of files to test, the settings (which
 * result codes to report and how long to wait for hosts), the export target and format, the repair
 * choice, the progress window of a test run, and the about box. Each dialog owns its widgets as
 * children, is filled through a setter before it is shown, and is read back through getters
 * afterwards. The settings filter is a string with one character per result code, in the order of
 * ResultCodes. The dialogs that offer help only emit helpRequested with their context, and every
 * label is made plain so that paths and URLs show as typed.
 */
#include "quorrel/windows/dialogs.h"

#include "quorrel/core/profile.h"
#include "quorrel/core/prompter.h"
#include "quorrel/core/result_codes.h"
#include "quorrel/windows/help_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace quorrel {

namespace {

// With Qt::PlainText a label never guesses rich text, so a path or URL that holds '<' or '&' is
// shown literally rather than read as markup.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// ---------------------------------------------------------------------------------------------

FileSelectDialog::FileSelectDialog(const Profile &profile, QWidget *parent) : QDialog(parent), profile_(profile)
{
    setWindowTitle(QStringLiteral("Select File(s) to Test"));
    path_ = new QLineEdit(this);
    // A longer path passed to setValues is cut to 1000 characters, because setText keeps to the
    // maximum length.
    path_->setMaxLength(1000);
    auto *browse = new QPushButton(QStringLiteral("Browse..."), this);
    // A check box shows "&&" as one "&".
    allFiles_ = new QCheckBox(QStringLiteral("Test all *.htm /*.html && *.shtm/*.shtml files in this directory"), this);
    recurse_ = new QCheckBox(QStringLiteral("Test in this directory and all sub-directories"), this);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto *grid = new QGridLayout(this);
    grid->addWidget(path_, 0, 0);
    grid->addWidget(browse, 0, 1);
    grid->addWidget(allFiles_, 1, 0);
    grid->addWidget(recurse_, 2, 0);
    grid->addWidget(buttons, 3, 0, 1, 2);
    setMinimumWidth(560);

    connect(browse, &QPushButton::clicked, this, &FileSelectDialog::browse);
    // Recursing also tests all files, so checking recurse checks allFiles too, while unchecking it
    // leaves allFiles alone. This hangs on clicked, which only a user's click emits, so setValues
    // can still set recurse without allFiles.
    connect(recurse_, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked)
            allFiles_->setChecked(true);
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString FileSelectDialog::path() const
{
    return path_->text();
}

bool FileSelectDialog::recurse() const
{
    return recurse_->isChecked();
}

bool FileSelectDialog::allFiles() const
{
    return allFiles_->isChecked();
}

void FileSelectDialog::setValues(const QString &path, bool recurse, bool allFiles)
{
    path_->setText(path);
    recurse_->setChecked(recurse);
    allFiles_->setChecked(allFiles);
}

QString FileSelectDialog::browseStart(const QString &lastPath)
{
    QString start = lastPath;
    if (!start.isEmpty()) {
        // The file name goes, unless the only separator is the first one.
        const int last = start.lastIndexOf(QLatin1Char('/'));
        if (last != start.indexOf(QLatin1Char('/')))
            start.truncate(last);
        if (!start.endsWith(QLatin1Char('/')))
            start += QLatin1Char('/');
    }
    return start + QStringLiteral("*");
}

void FileSelectDialog::browse()
{
    const QString start = browseStart(profile_.readString(QStringLiteral("FileSel"), QStringLiteral("Starter"), QString()));
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), QFileInfo(start).path());
    // Cancelling the file dialog returns an empty name, which leaves the typed path as it was.
    if (!chosen.isEmpty())
        path_->setText(chosen);
}

// ---------------------------------------------------------------------------------------------

SettingsDialog::SettingsDialog(int timeout, const std::string &filter, Prompter &prompter, QWidget *parent)
    : QDialog(parent), prompter_(prompter)
{
    setWindowTitle(QStringLiteral("Settings"));
    codeList_ = new QListWidget(this);
    codeList_->setSelectionMode(QAbstractItemView::NoSelection);
    // Item i stands for ResultCodes[i], which is what lets applyFilterToChecks and filter() use
    // the character index as the row index. Each item starts unchecked until the filter is applied
    // below.
    for (const ResultCode &code : ResultCodes) {
        auto *item = new QListWidgetItem(QString::fromLatin1(code.text), codeList_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setSizeHint(QSize(0, 20));
    }
    timeout_ = new QLineEdit(QString::number(timeout), this);
    timeout_->setMaximumWidth(60);
    auto *hawk = new QPushButton(QStringLiteral("Watch Like a Hawk"), this);
    auto *oneEye = new QPushButton(QStringLiteral("Watch With One Eye Shut"), this);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);

    auto *typeA = new QGroupBox(QStringLiteral("Defaults for Type A Users"), this);
    auto *a = new QVBoxLayout(typeA);
    a->addWidget(plainLabel(QStringLiteral("Report every defect to me (code 200 is not a defect)"), typeA));
    a->addWidget(hawk);
    auto *typeB = new QGroupBox(QStringLiteral("Defaults for Type B Users"), this);
    auto *b = new QVBoxLayout(typeB);
    b->addWidget(plainLabel(QStringLiteral("Report only the very worst offenders to me"), typeB));
    b->addWidget(oneEye);

    auto *right = new QVBoxLayout;
    auto *wait = new QHBoxLayout;
    wait->addWidget(timeout_);
    wait->addWidget(plainLabel(QStringLiteral("How Long to Wait for Slow Hosts? (seconds)"), this));
    wait->addStretch();
    right->addLayout(wait);
    right->addWidget(typeA);
    right->addWidget(typeB);
    right->addStretch();

    auto *grid = new QGridLayout(this);
    grid->addWidget(plainLabel(QStringLiteral("Report Results for Checked Items - or use the Defaults"), this), 0, 0, 1, 2);
    grid->addWidget(codeList_, 1, 0);
    grid->addLayout(right, 1, 1);
    grid->addWidget(buttons, 2, 0, 1, 2);
    resize(640, 540);

    // The starting filter is applied only after all items exist, and both default buttons reuse
    // the same routine with their own fixed filters.
    applyFilterToChecks(filter);
    connect(hawk, &QPushButton::clicked, this, [this] { applyFilterToChecks(FilterTypeA); });
    connect(oneEye, &QPushButton::clicked, this, [this] { applyFilterToChecks(FilterTypeB); });
    // This connects to SettingsDialog::accept, the override that checks the timeout, rather than
    // QDialog::accept, so OK cannot close the dialog with a value out of range.
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] { emit helpRequested(SettingsHelpContext); });
}

// Walks the shorter of CodeCount and the filter, so codes past the end of a short filter keep
// their current check. Only '0' unchecks; '1' and every other character check. For example, "10x"
// checks the first code, unchecks the second and checks the third.
void SettingsDialog::applyFilterToChecks(const std::string &filter)
{
    for (int i = 0; i < CodeCount && i < static_cast<int>(filter.size()); ++i) {
        if (filter[i] == '1')
            codeList_->item(i)->setCheckState(Qt::Checked);
        else if (filter[i] == '0')
            codeList_->item(i)->setCheckState(Qt::Unchecked);
        else
            codeList_->item(i)->setCheckState(Qt::Checked);  // any other character reports the code
    }
}

// Always yields CodeCount characters, each '1' or '0', whatever the filter that was applied. For
// example, with the first two codes checked and the third not, it begins "110".
std::string SettingsDialog::filter() const
{
    std::string f;
    for (int i = 0; i < CodeCount; ++i)
        f += codeList_->item(i)->checkState() == Qt::Checked ? '1' : '0';
    return f;
}

int SettingsDialog::timeout() const
{
    // Text that is no number gives 0 here. A dialog closed through OK has already passed accept's
    // check, so after acceptance this lies in 5 to 50.
    return timeout_->text().trimmed().toInt();
}

void SettingsDialog::accept()
{
    // The bounds are inclusive and the text is trimmed first: " 7 " is accepted, while "4", "51"
    // and "abc" are refused. On refusal the dialog stays open, and the field is focused and
    // selected so the user can type over it.
    bool ok = false;
    const int value = timeout_->text().trimmed().toInt(&ok);
    if (!ok || value < 5 || value > 50) {
        prompter_.message(QStringLiteral("Please enter an integer between 5 and 50."), Prompter::Icon::Exclamation);
        timeout_->setFocus();
        timeout_->selectAll();
        return;
    }
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

ExportDialog::ExportDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Export"));
    fileName_ = new QLineEdit(this);
    fileName_->setMaxLength(200);
    auto *browse = new QPushButton(QStringLiteral("Browse..."), this);
    text_ = new QRadioButton(QStringLiteral("Export as Text file"), this);
    html_ = new QRadioButton(QStringLiteral("Export as HTML file"), this);
    // The button ids are the format values: 0 is text and 1 is HTML. Both format() and
    // formatChanged rely on these numbers.
    group_ = new QButtonGroup(this);
    group_->addButton(text_, 0);
    group_->addButton(html_, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto *grid = new QGridLayout(this);
    grid->addWidget(fileName_, 0, 0, 1, 2);
    grid->addWidget(browse, 0, 2);
    grid->addWidget(text_, 1, 0);
    grid->addWidget(html_, 2, 0);
    grid->addWidget(buttons, 2, 1, 1, 2, Qt::AlignRight | Qt::AlignBottom);
    setMinimumWidth(560);

    connect(browse, &QPushButton::clicked, this, &ExportDialog::browse);
    connect(text_, &QRadioButton::clicked, this, &ExportDialog::formatChanged);
    connect(html_, &QRadioButton::clicked, this, &ExportDialog::formatChanged);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString ExportDialog::fileName() const
{
    return fileName_->text();
}

int ExportDialog::format() const
{
    // checkedId is -1 while no button is checked, which happens after setValues is given a format
    // other than 0 or 1. The stored format_ is returned then, so the caller gets back what it set.
    const int checked = group_->checkedId();
    return checked == -1 ? format_ : checked;
}

void ExportDialog::setValues(const QString &fileName, int format)
{
    fileName_->setText(fileName);
    format_ = format;
    // Only the ids 0 and 1 have a button, so any other format checks nothing and is just
    // remembered in format_.
    if (QAbstractButton *b = group_->button(format))
        b->setChecked(true);
}

// Runs on clicked, after the group has already checked the new button, so format() gives the new
// choice. For example, "log.txt" becomes "log.html" when HTML is chosen. The match is
// case-sensitive, so "LOG.TXT" is left as it is, and the name must be longer than the suffix, so a
// bare ".txt" stays too.
void ExportDialog::formatChanged()
{
    QString name = fileName_->text();
    const QString txt = QStringLiteral(".txt");
    const QString html = QStringLiteral(".html");
    if (format() == 1 && name.size() > txt.size() && name.endsWith(txt, Qt::CaseSensitive))
        name = name.left(name.size() - txt.size()) + html;
    else if (format() == 0 && name.size() > html.size() && name.endsWith(html, Qt::CaseSensitive))
        name = name.left(name.size() - html.size()) + txt;
    fileName_->setText(name);
}

void ExportDialog::browse()
{
    const bool text = format() == 0;
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The save dialog does not ask before replacing a file. Its default suffix and its first name
    // filter follow the format chosen when Browse is pressed.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(text ? QStringLiteral("txt") : QStringLiteral("html"));
    dialog.setNameFilters(text ? QStringList{QStringLiteral("Text Files (*.txt)"), QStringLiteral(" All Files (*)")}
                               : QStringList{QStringLiteral("HTML Files (*.html)"), QStringLiteral(" All Files (*)")});
    // The dialog opens on the name already typed. A name is taken back only when the dialog is
    // accepted with at least one file selected.
    dialog.selectFile(fileName_->text());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        fileName_->setText(dialog.selectedFiles().first());
}

// ---------------------------------------------------------------------------------------------

RepairDialog::RepairDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("URL Link Disable and File Repair"));
    auto *box = new QGroupBox(QStringLiteral("When Quorrel finds the offending URL in the file do the following:"), this);
    auto *disable = new QRadioButton(QStringLiteral("Disable the entire line of text containing the URL"), box);
    auto *replace = new QRadioButton(QStringLiteral("Replace the URL text with the name of the file"), box);
    group_ = new QButtonGroup(this);
    // Id 0 disables the whole line and id 1 puts the file name in place of the URL; type() returns
    // these numbers.
    group_->addButton(disable, 0);
    group_->addButton(replace, 1);
    auto *inner = new QVBoxLayout(box);
    inner->addWidget(disable);
    inner->addWidget(replace);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(plainLabel(QStringLiteral("No text is deleted. The bad URL is preserved as an HTML comment."), this));
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] { emit helpRequested(RepairHelpContext); });
}

int RepairDialog::type() const
{
    // Falls back to the value given to setType when no button is checked, for example after a type
    // other than 0 or 1.
    const int checked = group_->checkedId();
    return checked == -1 ? type_ : checked;
}

void RepairDialog::setType(int type)
{
    type_ = type;
    if (QAbstractButton *b = group_->button(type))
        b->setChecked(true);
}

// ---------------------------------------------------------------------------------------------

ProgressDialog::ProgressDialog(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    // The flags given to the base class, CustomizeWindowHint with only WindowTitleHint, ask for a
    // title bar without the default close and system buttons.
    setWindowTitle(QStringLiteral("Testing Progress"));
    // Modeless, so the window that drives the test keeps taking events while the dialog is shown.
    setModal(false);
    fileBar_ = new QProgressBar(this);
    urlBar_ = new QProgressBar(this);
    fileBar_->setTextVisible(false);
    urlBar_->setTextVisible(false);
    file_ = plainLabel(QString(), this);
    fileNo_ = plainLabel(QString(), this);
    fileCount_ = plainLabel(QString(), this);
    url_ = plainLabel(QString(), this);
    anchor_ = plainLabel(QString(), this);
    urlNo_ = plainLabel(QString(), this);
    urlCount_ = plainLabel(QString(), this);
    // The file, URL and anchor labels get a minimum width so the dialog does not open narrow
    // before their texts arrive.
    for (QLabel *l : {file_, url_, anchor_})
        l->setMinimumWidth(360);

    auto *grid = new QGridLayout(this);
    grid->addWidget(plainLabel(QStringLiteral("Current File:"), this), 0, 0);
    grid->addWidget(file_, 0, 1, 1, 4);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(plainLabel(QStringLiteral("File:"), this));
    fileRow->addWidget(fileNo_);
    fileRow->addWidget(plainLabel(QStringLiteral("of"), this));
    fileRow->addWidget(fileCount_);
    fileRow->addStretch();
    grid->addLayout(fileRow, 1, 0, 1, 5);
    grid->addWidget(fileBar_, 2, 0, 1, 5);
    grid->addWidget(plainLabel(QStringLiteral("Current URL:"), this), 3, 0);
    grid->addWidget(url_, 3, 1, 1, 4);
    grid->addWidget(anchor_, 4, 1, 1, 4);
    auto *urlRow = new QHBoxLayout;
    urlRow->addWidget(plainLabel(QStringLiteral("URL:"), this));
    urlRow->addWidget(urlNo_);
    urlRow->addWidget(plainLabel(QStringLiteral("of"), this));
    urlRow->addWidget(urlCount_);
    urlRow->addStretch();
    grid->addLayout(urlRow, 5, 0, 1, 5);
    grid->addWidget(urlBar_, 6, 0, 1, 5);
}

void ProgressDialog::setFiles(int count)
{
    // Sets a new range and puts the bar back to empty. With a count of 0 the range is 0 to 0,
    // which QProgressBar shows as a busy bar.
    fileBar_->setRange(0, count);
    fileBar_->setValue(0);
}

void ProgressDialog::showFile(const QString &path, int number, int count)
{
    file_->setText(path);
    fileNo_->setText(QString::number(number));
    fileCount_->setText(QString::number(count));
}

void ProgressDialog::stepFile()
{
    // The step is capped at the maximum, so extra calls leave the bar full rather than out of
    // range. Emptying the URL bar here starts each file's URLs from zero.
    fileBar_->setValue(qMin(fileBar_->value() + 1, fileBar_->maximum()));
    urlBar_->setValue(0);
}

void ProgressDialog::setUrls(int count)
{
    // Like setFiles, this empties the bar when a file's URL count is set.
    urlBar_->setRange(0, count);
    urlBar_->setValue(0);
}

void ProgressDialog::showUrl(const QString &url, const QString &anchor, int number, int count)
{
    url_->setText(url);
    anchor_->setText(anchor);
    urlNo_->setText(QString::number(number));
    urlCount_->setText(QString::number(count));
}

void ProgressDialog::stepUrl()
{
    // Capped the same way as stepFile, so more steps than setUrls counted leave the bar at its
    // maximum.
    urlBar_->setValue(qMin(urlBar_->value() + 1, urlBar_->maximum()));
}

// ---------------------------------------------------------------------------------------------

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Quorrel"));
    auto *icon = new QLabel(this);
    // The icon comes from the current style's standard set, drawn at 32 by 32 pixels.
    icon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(32, 32));
    auto *group = new QGroupBox(QStringLiteral("What Quorrel Does"), this);
    auto *inner = new QVBoxLayout(group);
    inner->addWidget(plainLabel(QStringLiteral("Checks HTTP links\n in HTML documents"), group));
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);

    auto *grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(plainLabel(QStringLiteral("Quorrel Version 1.4"), this), 0, 1);
    grid->addWidget(plainLabel(QStringLiteral("A 32 bit application"), this), 1, 1);
    grid->addWidget(group, 2, 0, 1, 2);
    grid->addWidget(ok, 3, 1, Qt::AlignRight);
    setMinimumWidth(300);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace quorrel
