#pragma once
// Figures taken in pairs: each run of ours beside a run of the reference, the median of each side
// and of the ratio per pair, printed as one line.
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace tandrel::bench {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Pairs {
    std::vector<double> ours, theirs, ratio;
    void add(double o, double t)
    {
        ours.push_back(o);
        theirs.push_back(t);
        ratio.push_back(t > 0 ? o / t : 0);
    }
};

// One line: what, our median, the reference and its median, the median ratio. The widths keep a
// program's lines in columns.
inline void row(const char* what, const Pairs& p, const char* reference, int whatWidth = 52, int referenceWidth = 40)
{
    std::printf("%-*s %9.1f ms   %-*s %9.1f ms   %5.2fx (median of %zu pairs)\n", whatWidth, what, median(p.ours),
        referenceWidth, reference, median(p.theirs), median(p.ratio), p.ours.size());
    std::fflush(stdout);
}

inline double msOf(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace tandrel::bench
