#pragma once
// The time one thread spent blocked waiting on sockets and other descriptors (poll and ppoll with a
// time-out, which is how libpq, libcurl and Qt's sockets wait), counted for the thread chosen by
// watchNetworkWaits() only. Blocked means neither running nor ready to run: a wait the scheduler
// stretched on a loaded machine does not count, a round trip over the network does.
#include <QtGlobal>

namespace tandrel::test {

// From now on, the calling thread's waits are counted.
void watchNetworkWaits();
// The watched thread's blocked time in such waits so far, in ns.
qint64 networkWaitNs();

} // namespace tandrel::test
