#pragma once
// The Options dialog's Netiquette tab: the robots.txt override, the e-mail address sent to the
// servers (or anonymity) and the speed limit per server.

#include "trawlix/shell/options_tab.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace trawlix {

class OptionsNetiquetteTab : public OptionsTab {
public:
    explicit OptionsNetiquetteTab(OptionsContext &context);

    void load(const TestConfiguration &c) override;
    bool validate() override;
    void save(TestConfiguration &c) const override;
    void setDefaults() override;

private:
    void noSpeedLimitClicked();

    QCheckBox *chkIgnoreRobottxt = nullptr;
    QLineEdit *txtEmail = nullptr;
    QCheckBox *chkNoEmail = nullptr;
    QCheckBox *chkNoSpeedLimit = nullptr;
    QLabel *Label15 = nullptr;
    QLineEdit *txtMaxPerMin = nullptr;
    QLabel *pnlRobot = nullptr;
};

} // namespace trawlix
