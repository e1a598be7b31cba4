/*
 * Writes the program folder's pelto.ini so that the [service] host, fallback, web, url and mmspage
 * settings all name the simulator's host and port, with the text encoded as GBK.
 */
#include "tests/support/simsupport.h"

#include "common/text.h"

namespace tandrel::test {

void writeServiceSettings(const QString& programFolder, const servicesim::Simulator& sim, const QString& extra)
{
    const QString host = QString::fromStdString(sim.hostPort());
    QString text = QStringLiteral("[service]\r\nhost=%1\r\nfallback=%1\r\nweb=%1\r\nurl=http://%1/Service.asmx\r\n"
                                  "mmspage=http://%1/mms/sample.htm\r\nconnect_timeout=2\r\ntimeout=5\r\n")
                       .arg(host);
    // The extra text lands after the section's last line, so it belongs to [service] unless it
    // opens a section of its own.
    text += extra;
    writeFile(programFolder + QStringLiteral("/pelto.ini"), toGbk(text));
}

} // namespace tandrel::test
