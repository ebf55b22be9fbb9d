#pragma once

#include <QObject>

class QSocketNotifier;

// Requests to stop the process from outside: SIGTERM (what a scheduler sends
// at a time limit) and SIGINT (Ctrl+C) on Linux, console close and Ctrl+C on
// Windows. Once an object exists, they no longer end the process: they are
// told, in the event loop, by `received`.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    // The signal received first, or 0; known as soon as it arrives, before
    // the event loop tells it.
    static int pending();
    // The exit status a shell gives a process that the signal ended:
    // 128 + the signal's number.
    static int exitStatus(int signal) { return 128 + signal; }

signals:
    void received(int signal);

private:
    QSocketNotifier *m_notifier = nullptr;
};
