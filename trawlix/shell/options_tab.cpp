/*
 * Gives every Options tab its shared behaviour: its object name, removal of list lines with Delete
 * or Ctrl+D in lists whose events it filters, the check of an entry still pending on OK, and
 * exclamation boxes shown through the context's prompter. The options namespace builds named group
 * boxes, plain-text labels and centred red number boxes, and sets the dialog's tight layout
 * margins.
 */
#include "trawlix/shell/options_tab.h"

#include "trawlix/platform/program_info.h"
#include "trawlix/platform/prompter.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>

namespace trawlix {

namespace {

// Only a line that is both current and selected is removed. Afterwards the line above becomes
// current, or the new first line if row 0 was removed. Removing the last remaining line leaves no
// current row.
void removeSelectedLine(QListWidget *list)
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

} // namespace

OptionsTab::OptionsTab(OptionsContext &context, const char *name)
    : context_(context)
{
    setObjectName(QLatin1String(name));
}

bool OptionsTab::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *list = qobject_cast<QListWidget *>(watched);
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool ctrlD = key->key() == Qt::Key_D && (key->modifiers() & Qt::ControlModifier);
        // The key is consumed only for a list. Other watched objects and other keys go on to the
        // base filter.
        if (list && (key->key() == Qt::Key_Delete || ctrlD)) {
            removeSelectedLine(list);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool OptionsTab::enterPending(QLineEdit *box, const std::function<void()> &add)
{
    if (box->text().isEmpty())
        return true;
    add();
    // add() is expected to clear the box when it accepts the text, so any text left in the box
    // means the entry was refused.
    return box->text().isEmpty();
}

void OptionsTab::exclaim(const std::string &text)
{
    context_.prompter.tell(ProgramTitle, text, BoxIcon::Exclamation);
}

void OptionsTab::exclaim(const char *heading, const std::string &text)
{
    exclaim(std::string(heading) + options::CRLF + text);
}

namespace options {

QGroupBox *frame(const char *name, const QString &title, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QLabel *label(const QString &text, QWidget *parent, const char *name)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    if (name)
        l->setObjectName(QLatin1String(name));
    return l;
}

QLineEdit *numberBox(const char *name, QWidget *parent)
{
    auto *box = named(new QLineEdit(parent), name);
    box->setAlignment(Qt::AlignCenter);
    QPalette p = box->palette();
    p.setColor(QPalette::Text, Qt::red);
    box->setPalette(p);
    setNumberWidth(box);
    return box;
}

void setNumberWidth(QLineEdit *box)
{
    // The width is that of six zeros in the box's own font, plus 12 pixels.
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
}

void setTight(QLayout *layout)
{
    layout->setContentsMargins(6, 2, 6, 4);
    layout->setSpacing(2);
}

} // namespace options

} // namespace trawlix
