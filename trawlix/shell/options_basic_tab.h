#pragma once
// The Options dialog's Basic tab: the starting URLs (each with an optional ID and password), the
// URLs to skip and the home-site check.
//
// Starting-URL passwords: each line of `lstStartURL` keeps its whole entry (URL, ID and the
// password in the protected form of PasswordStore) as item data; the line itself shows only
// "****" for a password. The plain password exists only while it sits in the masked
// `txtPassword` box.

#include "trawlix/shell/options_tab.h"

#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace trawlix {

class PasswordStore;

class OptionsBasicTab : public OptionsTab {
public:
    // testsCGI: whether the Test Options tab has CGI testing on (a starting URL is checked with
    // that setting).
    OptionsBasicTab(OptionsContext &context, PasswordStore &passwords,
                    std::function<bool()> testsCGI);

    void load(const TestConfiguration &c) override;
    // An entry still in a box goes into its list first; a refused one keeps OK from closing.
    bool validate() override;
    void save(TestConfiguration &c) const override;

    int startURLCount() const;

private:
    // Enter handlers.
    void addStartURL();
    void addSkipURL();
    bool ValidateStartURLEntry(std::string &storedPassword);
    // A line of the starting-URL list for a whole entry.
    void appendStartURL(const std::string &entry);
    void moveStartURLBack(QListWidgetItem *item);
    void moveSkipURLBack(QListWidgetItem *item);

    PasswordStore &passwords_;
    std::function<bool()> testsCGI_;

    QLineEdit *txtStartURL = nullptr;
    QLineEdit *txtID = nullptr;
    QLineEdit *txtPassword = nullptr;
    QListWidget *lstStartURL = nullptr;
    QLineEdit *txtSkipURL = nullptr;
    QListWidget *lstSkipURL = nullptr;
    QCheckBox *chkOnlyHome = nullptr;
};

} // namespace trawlix
