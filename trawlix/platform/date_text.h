#pragma once
// The one form in which the program writes a date and time as text: the run times a test
// records, the "Prepared" time of report pages and the Report Manager, the stamp of printed
// pages. Month/day/year and a 12-hour clock with fixed English AM/PM words, whatever the user's
// locale, so that one test's texts read the same on every machine.

#include <QDateTime>
#include <QLocale>

#include <string>

namespace trawlix {

inline std::string generalDateText(const QDateTime &when)
{
    return QLocale::c().toString(when, QStringLiteral("M/d/yyyy h:mm:ss AP")).toStdString();
}

} // namespace trawlix
