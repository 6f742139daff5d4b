/*
 * Checks that starting and then ending a printed report with nothing written in between still
 * yields exactly one document on the recording target, and that no page of it is drawn.
 */
#include "trawlix/reports/print_recording_surface.h"
#include "trawlix/reports/printed_report.h"
#include "testing/recording_prompter.h"

#include <gtest/gtest.h>

using namespace trawlix;

TEST(PrintedReport, EmptyDocumentHasNoPage)
{
    wst::RecordingPrompter prompter;
    RecordingPrintTarget target;
    std::string testName = "Site";
    PrintedReport report(prompter, target, testName, "2.0 beta 4");
    ASSERT_TRUE(report.StartPrintedReport("Test Result Summary", ""));
    ASSERT_TRUE(report.EndPrintedReport());
    ASSERT_EQ(target.documents.size(), 1u);
    // No page counts as drawn unless something is printed between the start and end calls.
    EXPECT_EQ(target.documents[0]->pagesDrawn(), 0);
}
