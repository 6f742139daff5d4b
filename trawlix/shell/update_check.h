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

} // namespace trawlix
