#include "trawlix/shell/options_dialog.h"

#include "trawlix/database/test_database.h"
#include "trawlix/engine/run_hooks.h"
#include "trawlix/platform/password_store.h"
#include "trawlix/platform/prompter.h"

namespace trawlix {

Options::Options(TestDatabase &db, Prompter &prompter, PasswordStore &passwords,
                 RunControls &controls, QWidget *parent)
    : QDialog(parent), db_(db), prompter_(prompter), passwords_(passwords), controls_(controls)
{
    setWindowTitle(QStringLiteral("Trawlix Link Test Setup"));
}

Options::~Options() = default;

void Options::LoadOptionsForm() {}

bool Options::confirm()
{
    if (!db_.PutINIDBData()) {
        db_.CloseDataBase();
        return false;
    }
    accept();
    return true;
}

} // namespace trawlix
