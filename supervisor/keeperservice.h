#pragma once

#include "supervisor/serviceshell.h"
#include "supervisor/tkernelkeldrun.h"

#include <QCoreApplication>

// The supervisor as a system service: the kernel lives from start to stop.
class KeeperService : public ServiceBase<QCoreApplication>
{
public:
    KeeperService(int argc, char** argv);
    ~KeeperService() override;

    TKernelKeldrun* kernel = nullptr;

protected:
    void start() override;
    void stop() override;
    void pause() override;
    void resume() override;
};
