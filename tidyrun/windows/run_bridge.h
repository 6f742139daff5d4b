#pragma once
// Carries a run's progress from the worker thread to the window: every observer call becomes a
// signal, delivered queued on the window's thread.

#include "tidyrun/core/tidy_run.h"

#include <QObject>

namespace tidyrun {

class RunBridge : public QObject, public RunObserver {
    Q_OBJECT
public:
    using QObject::QObject;

    void caption(const QString &text) override { emit captionChanged(text); }
    void counted(int64_t htmlFiles, int64_t imageFiles) override { emit countedFiles(htmlFiles, imageFiles); }
    void pagePanel(bool shown, const QString &first, const QString &second, int64_t total) override
    {
        emit panel(shown, first, second, total);
    }
    void pageProgress(int64_t done, const QString &name, const QString &path, int64_t count) override
    {
        emit page(done, name, path, count);
    }
    void moving(bool on) override { emit movingChanged(on); }

signals:
    void captionChanged(const QString &text);
    void countedFiles(qint64 htmlFiles, qint64 imageFiles);
    void panel(bool shown, const QString &first, const QString &second, qint64 total);
    void page(qint64 done, const QString &name, const QString &page, qint64 count);
    void movingChanged(bool on);
};

} // namespace tidyrun
