#pragma once
// The static sheets: "How to...", "How to...Options" and the About box. Closing one deletes it.

#include <QDialog>

namespace tidyrun {

class HowTo : public QDialog {
public:
    explicit HowTo(QWidget *parent = nullptr);
};

class HowToOptions : public QDialog {
public:
    explicit HowToOptions(QWidget *parent = nullptr);
};

class About : public QDialog {
public:
    explicit About(QWidget *parent = nullptr);
};

// A small picture of the program, drawn (the About box and the sheets show it).
QPixmap programPicture(int width, int height);

} // namespace tidyrun
