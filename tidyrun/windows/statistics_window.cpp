/*
 * Builds the Statistics dialog from one run's counts and, during construction, folds that run into
 * the stored totals. The counts appear in a two-column grid of captions and right-aligned numbers.
 * The log button calls the given viewLog and then closes the dialog. The totals are loaded, added
 * to, shown in the options window and saved, with the save's outcome kept for totalsSaved(), so
 * each Statistics built adds one run to the store.
 */
#include "tidyrun/windows/statistics_window.h"

#include "tidyrun/windows/user_options.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tidyrun {

Statistics::Statistics(const RunCounts &c, int64_t seconds, SettingsStore &store, UserOptions &options,
                       std::function<void()> viewLog, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Statistics"));
    setWindowTitle(QStringLiteral("Tidyrun Statistics"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *frame = new QGroupBox(QStringLiteral("Totals"), this);
    auto *grid = new QGridLayout(frame);
    // Row order fixes the object names value0 to value8, so reordering changes which label value5
    // (dumped images) or value7 (dumped HTMLs) names.
    const std::pair<const char *, int64_t> rows[] = {
        {"HTM(L) Folders:", c.htmlFolders}, {"HTM(L) Files:", c.htmlFiles},
        {"Image Folders:", c.imageFolders}, {"Images:", c.imageFiles},
        {"Missing Images:", c.missingImages}, {"Dumped Images:", c.dumpedImages},
        {"Missing HTMLs:", c.missingHtml},  {"Dumped HTMLs:", c.dumpedHtml},
        {"Links:", c.links},
    };
    int row = 0;
    for (const auto &[caption, value] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), frame), row, 0);
        auto *number = new QLabel(QString::number(value), frame);
        number->setObjectName(QStringLiteral("value%1").arg(row));
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        number->setMinimumWidth(80);
        grid->addWidget(number, row, 1);
        ++row;
    }
    layout->addWidget(frame);
    auto *buttons = new QHBoxLayout;
    auto *view = new QPushButton(QStringLiteral("Tidyrun.log"), this);
    view->setObjectName(QStringLiteral("cmdview"));
    auto *ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("Statico"));
    buttons->addWidget(view);
    buttons->addStretch();
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
    // viewLog may be empty; either way the dialog closes after the call.
    connect(view, &QPushButton::clicked, this, [this, viewLog] {
        if (viewLog)
            viewLog();
        close();
    });

    // Only page and image counts and the seconds are set on this run; folders and links are shown
    // but not set here.
    Totals run;
    run.htmlFiles = c.htmlFiles;
    run.dumpedHtml = c.dumpedHtml;
    run.missingHtml = c.missingHtml;
    run.cpuSeconds = seconds;
    run.imageFiles = c.imageFiles;
    run.dumpedImages = c.dumpedImages;
    run.missingImages = c.missingImages;
    // The new totals are shown even when the save fails; its outcome is kept for totalsSaved().
    const Totals totals = addRun(store.loadTotals(), run);
    options.showTotals(totals);
    totalsSaved_ = store.saveTotals(totals);
}

} // namespace tidyrun
