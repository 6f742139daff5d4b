#pragma once
// The dialogs of the program: file selection, settings, export, repair, progress and About.
// Each shows and edits plain values; the main frame reads and stores them.

#include <QDialog>

#include <string>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QRadioButton;

namespace quorrel {

class Profile;
class Prompter;

// "Select File(s) to Test": one HTML file, and whether to test its folder or its folder tree.
class FileSelectDialog : public QDialog {
    Q_OBJECT

public:
    FileSelectDialog(const Profile &profile, QWidget *parent = nullptr);

    QString path() const;
    bool recurse() const;
    bool allFiles() const;
    void setValues(const QString &path, bool recurse, bool allFiles);

    // The folder and name the Browse dialog starts from: the last tested file's folder and "*".
    static QString browseStart(const QString &lastPath);

private:
    void browse();

    const Profile &profile_;
    QLineEdit *path_;
    QCheckBox *allFiles_;
    QCheckBox *recurse_;
};

// "Settings": the codes to report and the wait for slow hosts.
class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    SettingsDialog(int timeout, const std::string &filter, Prompter &prompter, QWidget *parent = nullptr);

    // Check marks from a filter: '1' checks an item, '0' unchecks it, others leave it as it is.
    void applyFilterToChecks(const std::string &filter);
    std::string filter() const;  // "1" for each checked item, "0" otherwise
    int timeout() const;
    QListWidget *codeList() const { return codeList_; }
    QLineEdit *timeoutEdit() const { return timeout_; }

    void accept() override;  // refuses a time-out outside 5 to 50

signals:
    // The Help button: the help of this dialog (context 131208).
    void helpRequested(int context);

private:
    Prompter &prompter_;
    QListWidget *codeList_;
    QLineEdit *timeout_;
};

// "Export": the file name and the format.
class ExportDialog : public QDialog {
    Q_OBJECT

public:
    explicit ExportDialog(QWidget *parent = nullptr);

    QString fileName() const;
    // 0 text, 1 HTML; while neither is chosen, the format given to setValues (any other number
    // stays as it was stored).
    int format() const;
    void setValues(const QString &fileName, int format);
    QLineEdit *fileNameEdit() const { return fileName_; }
    QRadioButton *textButton() const { return text_; }
    QRadioButton *htmlButton() const { return html_; }

private:
    void browse();
    void formatChanged();

    QLineEdit *fileName_;
    QRadioButton *text_;
    QRadioButton *html_;
    QButtonGroup *group_;
    int format_ = -1;
};

// "URL Link Disable and File Repair": what to do with a failed link.
class RepairDialog : public QDialog {
    Q_OBJECT

public:
    explicit RepairDialog(QWidget *parent = nullptr);
    // 0 disable the line, 1 replace the URL; while neither is chosen, the type given to setType.
    int type() const;
    void setType(int type);

signals:
    // The Help button: the help of this dialog (context 131209).
    void helpRequested(int context);

private:
    QButtonGroup *group_;
    int type_ = -1;
};

// "Testing Progress": the file and link in hand, with a bar for each.
class ProgressDialog : public QDialog {
    Q_OBJECT

public:
    explicit ProgressDialog(QWidget *parent = nullptr);

    void setFiles(int count);
    void showFile(const QString &path, int number, int count);
    void stepFile();
    void setUrls(int count);
    void showUrl(const QString &url, const QString &anchor, int number, int count);
    void stepUrl();

private:
    QProgressBar *fileBar_;
    QProgressBar *urlBar_;
    QLabel *file_;
    QLabel *fileNo_;
    QLabel *fileCount_;
    QLabel *url_;
    QLabel *anchor_;
    QLabel *urlNo_;
    QLabel *urlCount_;
};

// "About Quorrel".
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);
};

} // namespace quorrel
