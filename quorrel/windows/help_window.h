#pragma once
// The program's help: the HTML page "share/quorrel/help/index.html" beside the program, shown in
// a window of its own at the topic asked for. The contents come with Help Topics and F1; a
// dialog's Help button asks for its help context, the dialog's template number plus 131072.

#include <QDialog>

class QTextBrowser;

namespace quorrel {

constexpr int SettingsHelpContext = 131208;  // the Settings dialog
constexpr int RepairHelpContext = 131209;    // the repair dialog

// Where the help page is for the program that runs: "share/quorrel/help/index.html" next to
// the program in the build tree, else beside the program's folder (installed under a prefix:
// "<prefix>/share/quorrel/..." for "<prefix>/bin/quorrel").
QString helpPagePath();
QString helpPagePathFor(const QString &programDirectory);

// The topic (the anchor in the help page) of a help context; the contents for 0 or any context
// without a topic of its own.
QString helpTopic(int context);

class HelpWindow : public QDialog {
    Q_OBJECT

public:
    explicit HelpWindow(const QString &page, QWidget *parent = nullptr);

    // Shows the topic of the context and brings the window forward.
    void showContext(int context);
    QTextBrowser *browser() const { return browser_; }

private:
    QString page_;
    QTextBrowser *browser_;
};

} // namespace quorrel
