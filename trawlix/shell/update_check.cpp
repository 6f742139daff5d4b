#include "trawlix/shell/update_check.h"

namespace trawlix {

Updates::Updates(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Trawlix Link Test Update Check"));
}

Updates::~Updates() = default;

void openUpdateCheck(QWidget *parent)
{
    auto *window = new Updates(parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

} // namespace trawlix
