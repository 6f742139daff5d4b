#pragma once
// The modal message window `Message`: one text and an OK button, titled with the program's
// title and centred over the window that shows it. It is sized so that its whole text shows.

#include <QDialog>

class QLabel;
class QPushButton;

namespace trawlix {

class Message : public QDialog {
    Q_OBJECT
public:
    explicit Message(QWidget *parent = nullptr);

    // Sets the text ("\r\n" separates lines) and centres the window over its parent.
    void setMessage(const QString &text);

    QLabel *lblMessage() const { return lblMessage_; }
    QPushButton *cmdOK() const { return cmdOK_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fitToText();

    QLabel *lblMessage_;
    QPushButton *cmdOK_;
};

} // namespace trawlix
