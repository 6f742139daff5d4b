#pragma once
// "Tidyrun Statistics": this run's figures. Building the window adds the run to the running
// totals, shows them in the options window and stores them; totalsSaved() says how the store went.

#include "tidyrun/core/settings.h"
#include "tidyrun/core/tidy_run.h"

#include <QDialog>

#include <functional>

namespace tidyrun {

class UserOptions;

class Statistics : public QDialog {
    Q_OBJECT
public:
    Statistics(const RunCounts &counts, int64_t seconds, SettingsStore &store, UserOptions &options,
               std::function<void()> viewLog, QWidget *parent = nullptr);

    const suite::FileWrite &totalsSaved() const { return totalsSaved_; }

private:
    suite::FileWrite totalsSaved_;
};

} // namespace tidyrun
