#pragma once
// What the four tabs of the Options dialog share: the base of a tab page (load from the test's
// configuration, the checks of OK, store back, the tab's defaults) and the builders of its
// frames, labels and boxes.

#include <QWidget>

#include <functional>
#include <string>

class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;

namespace trawlix {

class Prompter;
class TestDatabase;
struct TestConfiguration;

// What the tabs need of the dialog.
struct OptionsContext {
    TestDatabase &db;
    Prompter &prompter;
    // Shows a refused OK's critical box (none for an empty text) and brings the tab to the front.
    std::function<void(QWidget *tab, const std::string &text)> refuse;
    // The dialog's Cancel button: leaving a checked box for it is not leaving the box.
    QWidget *cancelButton = nullptr;
};

class OptionsTab : public QWidget {
public:
    // name: the tab's caption, which is also the page's object name.
    OptionsTab(OptionsContext &context, const char *name);

    virtual void load(const TestConfiguration &c) = 0;
    // The checks of OK for this tab: false after the box, with this tab in front.
    virtual bool validate() = 0;
    virtual void save(TestConfiguration &c) const = 0;
    // Tab Defaults.
    virtual void setDefaults() {}

protected:
    // Delete and Ctrl+D remove the selected line of a list whose events this tab filters.
    bool eventFilter(QObject *watched, QEvent *event) override;

    void refuse(const std::string &text) { context_.refuse(this, text); }
    void exclaim(const std::string &text);
    // A box of a heading line over the text.
    void exclaim(const char *heading, const std::string &text);
    // An entry still in its box goes into its list first: add() is called when the box has
    // text. False when the text is still in the box afterwards (add() refused it).
    static bool enterPending(QLineEdit *box, const std::function<void()> &add);

    OptionsContext &context_;
};

namespace options {

inline const char *const CRLF = "\r\n";

inline QString qs(const std::string &text) { return QString::fromStdString(text); }
inline std::string bytes(const QString &text) { return text.toStdString(); }

QGroupBox *frame(const char *name, const QString &title, QWidget *parent);
QLabel *label(const QString &text, QWidget *parent, const char *name = nullptr);
template <typename W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}
// The small number boxes: centred red text.
QLineEdit *numberBox(const char *name, QWidget *parent);
// The width of a small number box: six digits.
void setNumberWidth(QLineEdit *box);
void setTight(QLayout *layout);

} // namespace options

} // namespace trawlix
