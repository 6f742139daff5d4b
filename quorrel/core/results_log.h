#pragma once
// The log of a test: the text of the results window, kept as bytes exactly as written (lines end
// in CR LF). Save, Export, Re-test and Repair read it from here, never from what a widget shows.

#include <QObject>

#include <string>

namespace quorrel {

class ResultsLog : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const std::string &text() const { return text_; }
    // Whether text has been appended since the log was last cleared.
    bool hasText() const { return hasText_; }

    // Appends at the end and sets hasText.
    void appendText(const std::string &text);
    // Empties the text and clears hasText.
    void clear();
    // Replaces the text (New, Open); hasText stays as it is.
    void setText(const std::string &text);

signals:
    void appended(const std::string &text);
    void replaced();
    void hasTextChanged(bool hasText);

private:
    std::string text_;
    bool hasText_ = false;
};

} // namespace quorrel
