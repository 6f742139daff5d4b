#pragma once
// The Web Show window "References": the linked pages with the files they use and their
// external links (MyTree), and the files with the pages that use them (ImgTree). The trees show
// their top level at once and fill a branch the first time it opens.

#include "tidyrun/core/web_show.h"

#include <QDialog>

#include <functional>

class QLabel;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace tidyrun {

class References : public QDialog {
    Q_OBJECT
public:
    // `tick` is called once a second while the trees are built (the main window's counter);
    // `closed` when Ok hides the window.
    References(const std::vector<std::string> &linkedPages,
               const std::vector<std::pair<std::string, std::string>> &externalLinks,
               std::function<void()> tick, std::function<void()> closed, QWidget *parent = nullptr);

    QTreeWidget *pageTree() const { return myTree_; }
    QTreeWidget *fileTree() const { return imgTree_; }

private:
    void fillBranch(QTreeWidgetItem *item);
    QTreeWidgetItem *node(QTreeWidgetItem *item, const QString &text, const QString &picture);

    WebShowModel model_;
    int key_ = 0;
    QTreeWidget *myTree_, *imgTree_;
    QLabel *chFiles_, *lblIm_;
    QTimer *myTime_;
};

// The picture of a tree node by its key ("html", "jpg", "gif", "mid", "global", "htm", "NoImage").
QIcon nodePicture(const QString &key);

} // namespace tidyrun
