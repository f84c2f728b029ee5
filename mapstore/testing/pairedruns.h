// Three runs of a benchmark figure beside its plain pass, for the map store's benchmarks: the
// order of the two is turned each run, so neither always finds the other's warm caches, and the
// medians stand on a shared machine where a single run does not.

#pragma once

#include <algorithm>

namespace mapbench {

inline double median3(double a, double b, double c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

template <typename R>
struct PairedRuns
{
    R figure[3];
    double plain[3];
    double ratio[3]; // the figure's rate over its plain pass, run by run

    double medianPlain() const { return median3(plain[0], plain[1], plain[2]); }
    double medianRatio() const { return median3(ratio[0], ratio[1], ratio[2]); }
};

// `figure` gives an R whose rate `rateOf` reads; `plain` gives the plain pass's rate.
template <typename R, typename F, typename P, typename Rate>
PairedRuns<R> pairedRuns(F figure, P plain, Rate rateOf)
{
    PairedRuns<R> out;
    for (int run = 0; run < 3; ++run) {
        if (run % 2) {
            out.figure[run] = figure();
            out.plain[run] = plain();
        } else {
            out.plain[run] = plain();
            out.figure[run] = figure();
        }
        out.ratio[run] = out.plain[run] > 0 ? rateOf(out.figure[run]) / out.plain[run] : 0;
    }
    return out;
}

} // namespace mapbench
