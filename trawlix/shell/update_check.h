#pragma once
// The update check window `Updates`: one HTTP/1.0 GET of the news file from the news server,
// the latest version compared with the program's, the news text shown.

#include <QDialog>

namespace trawlix {

class Updates : public QDialog {
    Q_OBJECT
public:
    explicit Updates(QWidget *parent = nullptr);
    ~Updates() override;
};

// The News command: opens the update check window (not modal; it deletes itself when closed),
// with the program's own TCP control and news-server setting.
void openUpdateCheck(QWidget *parent);

} // namespace trawlix
