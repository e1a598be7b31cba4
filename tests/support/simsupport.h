#pragma once
// Fixtures for tests that talk to the in-process service simulator.
#include "tests/support/testsupport.h"
#include "tools/servicesim/simulator.h"

namespace tandrel::test {

// Writes a settings file whose [service] section points every host at the simulator.
void writeServiceSettings(
    const QString& programFolder, const servicesim::Simulator& sim, const QString& extra = QString());

} // namespace tandrel::test
