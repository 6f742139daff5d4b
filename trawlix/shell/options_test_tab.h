#pragma once
// The Options dialog's Test Options tab: the proxy server and the hosts reached without it, the
// time-outs, CGI testing and the number of retries.

#include "trawlix/shell/options_tab.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace trawlix {

class OptionsTestTab : public OptionsTab {
public:
    explicit OptionsTestTab(OptionsContext &context);

    void load(const TestConfiguration &c) override;
    bool validate() override;
    void save(TestConfiguration &c) const override;
    void setDefaults() override;

    bool testsCGI() const;

protected:
    // The proxy box is checked when it loses the focus.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void useProxyClicked();
    // Enter in the no-proxy box.
    void addNoProxyHost();
    void moveNoProxyHostBack(QListWidgetItem *item);
    // A box when the proxy host box's entry is wrong; focus goes back to that box.
    void checkProxyHost();
    // A Host:Port entry of the proxy boxes: false after a box under heading.
    bool proxyEntryOK(const QString &text, const char *heading);
    bool validateNumber(QLineEdit *box, int low, const char *message);

    bool checkingProxy_ = false;

    QCheckBox *chkUseProxy = nullptr;
    QLabel *Label8 = nullptr;
    QLineEdit *txtProxyHost = nullptr;
    QCheckBox *chkProxyDNS = nullptr;
    QGroupBox *SSFrame12 = nullptr;
    QLineEdit *txtNoProxyHost = nullptr;
    QListWidget *lstNoProxyHost = nullptr;
    QLineEdit *txtWaitConnect = nullptr;
    QLineEdit *txtWaitResponse = nullptr;
    QCheckBox *chkCGI = nullptr;
    QLineEdit *txtRetries = nullptr;
};

} // namespace trawlix
