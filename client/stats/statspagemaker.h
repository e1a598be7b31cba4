#pragma once
// Makes the statistics page. The page and its chart need Qt Charts (with Qt's OpenGL modules),
// which nothing else loads: the program keeps them in a module of their own beside it
// (quorvane-stats.so, statspageloader.cpp), opened when the page is first made, so they cost
// nothing at the start. Programs that carry the page inside (the tests, the benchmarks) make it
// directly (statspagebuiltin.cpp); client/stats/CMakeLists.txt picks one of the two per program.
class QWidget;

namespace tandrel {
class AppContext;
class HandOver;
} // namespace tandrel

namespace tandrel::stats {

// The page, or, when its module cannot be used, a page that says why.
QWidget* makeStatsPage(AppContext& context, HandOver& handover);

} // namespace tandrel::stats
