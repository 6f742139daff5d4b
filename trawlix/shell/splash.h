#pragma once
// The splash and About window `Splash`, without a title bar: the product's name, version and
// description. At
// start-up it is shown shorter than its full height, which hides its OK button; About shows it
// whole.

#include <QDialog>

class QLabel;
class QPushButton;

namespace trawlix {

class Splash : public QDialog {
    Q_OBJECT
public:
    explicit Splash(QWidget *parent = nullptr);

    // Heights in twips: the whole window, and the start-up height that leaves OK out of view.
    static constexpr int fullHeightTwips = 5835;
    static constexpr int startUpHeightTwips = 5340;

    void useStartUpHeight();
    void useFullHeight();

    QPushButton *okButton() const { return command1_; }
    QLabel *versionLabel() const { return label10_; }
    QLabel *descriptionLabel() const { return label3_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *label10_;
    QLabel *label3_;
    QPushButton *command1_;
};

} // namespace trawlix
