#pragma once

// The file size limit of the test process for one scope, SIGXFSZ ignored: a write past it stops
// half way, as on a full disk or in a writer killed mid-write. Keep the scope to the write under
// test, as the test's own output must not pass the limit. Header only.

#include <csignal>
#include <sys/resource.h>

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (::getrlimit(RLIMIT_FSIZE, &was) != 0)
            return;
        rlimit small = was;
        small.rlim_cur = bytes;
        handler = std::signal(SIGXFSZ, SIG_IGN);
        set = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        if (set)
            ::setrlimit(RLIMIT_FSIZE, &was);
        if (handler != SIG_ERR)
            std::signal(SIGXFSZ, handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return set; }

private:
    rlimit was{};
    void (*handler)(int) = SIG_ERR;
    bool set = false;
};
