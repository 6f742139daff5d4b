#pragma once
// Carrying out the command line once the main window exists: open the named log, or print it
// and end. Only a regular file is opened (a FIFO is never waited on); any other, or one that
// cannot be opened, or no file name, shows the box Open shows ("Cannot open the file") and ends
// the program with status 1. Printing goes to the current or the named printer; when there is no
// such printer the document becomes a PDF file beside the printed file (a name that is taken gets
// "-2", "-3"... rather than being replaced), put in place only when it is whole on the disk
// (pdf_file.h), and a box says where it went. An empty file, a print that fails or is stopped,
// or a PDF that cannot be written whole is not printed: a box says so, with the system's reason
// for a write (no PDF is left), and the status is 1. A PDF that is whole in place but whose
// folder could not be synced stays; the box says where it is and that the disk did not confirm
// it, and the status is 1 too.

#include "quorrel/core/command_line.h"
#include "suite/system_calls.h"

#include <QString>

#include <functional>

namespace quorrel {

class MainFrame;
class Prompter;

// Answers -1 when the program goes on with its window shown, else the status it ends with.
// The boxes go through prompter. stop is asked before each printed page; when it answers true the
// print ends unfinished.
using StopAsked = std::function<bool()>;

// Whether line can be carried out without showing a window: a print, or a file to open that
// cannot be opened (its box is all there is to show). Needs no application object.
bool runsWithoutWindow(const CommandLine &line);

// The one line a start that needs a window writes when no display answers (main.cpp, through the
// suite's display check), before it ends with status 1.
extern const char *const NeedsDisplayLine;

// calls: the system calls of the PDF's write (tests make them fail); null for the plain ones.
int runCommandLine(MainFrame &frame, const CommandLine &line, Prompter &prompter, const StopAsked &stop = {},
                   const suite::SystemCalls *calls = nullptr);

} // namespace quorrel
