#pragma once
// The reply readers' small outside needs met by the engine's own seams: the document phase and
// byte count go to the progress window, the read-error box goes through the Prompter.

#include "trawlix/platform/program_info.h"
#include "trawlix/engine/progress_view.h"
#include "trawlix/engine/text/http_reply.h"
#include "trawlix/engine/text/parse_buffer.h"
#include "trawlix/platform/prompter.h"

#include <cstdlib>
#include <string>

namespace trawlix {

class ViewParseProgress : public ParseProgress {
public:
    explicit ViewParseProgress(ProgressView &view) : view_(view) {}
    void showDocProc(const std::string &text) override { view_.setDocProc(text); }
    void showBytesCount(const std::string &text) override
    {
        if (text.empty())
            view_.clearBytesCount();
        else
            view_.setBytesCount(std::strtoll(text.c_str(), nullptr, 10));
    }

private:
    ProgressView &view_;
};

class PrompterParseErrorBox : public ParseErrorBox {
public:
    explicit PrompterParseErrorBox(Prompter &prompter) : prompter_(prompter) {}
    void showReadError(const std::string &text) override
    {
        prompter_.tell(ProgramTitle, text, BoxIcon::Critical);
    }

private:
    Prompter &prompter_;
};

} // namespace trawlix
