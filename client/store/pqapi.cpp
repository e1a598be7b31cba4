/*
 * Opens libpq on first use and fills one table of function pointers that the rest of the store
 * calls through pq(). loadPq binds each function by name through g_pqLibrary; the chain of &&
 * stops at the first name not found. A failure is logged once per run. pq() returns the table
 * without checking it, so callers use it only after loadPq has returned true, as postgresHandle
 * does.
 */
#include "client/store/pqapi.h"

#include "common/lazylibrary.h"
#include "common/logging.h"

namespace tandrel {
namespace {

// A namespace-scope object, so each pointer starts out null.
PqApi g_pq;
LazyLibrary g_pqLibrary(TANDREL_LIBPQ_SONAME, "libpq (PostgreSQL)");

} // namespace

bool loadPq()
{
    const bool loaded = g_pqLibrary.load([](LazyLibrary& lib) {
        PqApi& t = g_pq;
        return lib.bind(t.cancel, "PQcancel") && lib.bind(t.clear, "PQclear")
            && lib.bind(t.consumeInput, "PQconsumeInput") && lib.bind(t.enterPipelineMode, "PQenterPipelineMode")
            && lib.bind(t.errorMessage, "PQerrorMessage") && lib.bind(t.exec, "PQexec")
            && lib.bind(t.exitPipelineMode, "PQexitPipelineMode") && lib.bind(t.fname, "PQfname")
            && lib.bind(t.freeCancel, "PQfreeCancel") && lib.bind(t.freemem, "PQfreemem")
            && lib.bind(t.ftype, "PQftype") && lib.bind(t.getCancel, "PQgetCancel")
            && lib.bind(t.getResult, "PQgetResult") && lib.bind(t.getisnull, "PQgetisnull")
            && lib.bind(t.getlength, "PQgetlength") && lib.bind(t.getvalue, "PQgetvalue")
            && lib.bind(t.isBusy, "PQisBusy") && lib.bind(t.nfields, "PQnfields")
            && lib.bind(t.pipelineSync, "PQpipelineSync") && lib.bind(t.resultErrorMessage, "PQresultErrorMessage")
            && lib.bind(t.resultStatus, "PQresultStatus") && lib.bind(t.sendQueryParams, "PQsendQueryParams")
            && lib.bind(t.setSingleRowMode, "PQsetSingleRowMode") && lib.bind(t.socket, "PQsocket")
            && lib.bind(t.status, "PQstatus") && lib.bind(t.transactionStatus, "PQtransactionStatus")
            && lib.bind(t.unescapeBytea, "PQunescapeBytea");
    });
    if (!loaded) {
        // Only a libpq other than the one the program was built with gets here (the driver could
        // not have opened the connection without one): the connection then goes through QtSql alone.
        static const bool told = [] {
            // The static's initializer runs only on the first failed call, so the log gets one
            // warning however often a handle is asked for.
            qCWarning(lcStore) << g_pqLibrary.errorText();
            return true;
        }();
        (void)told;
    }
    return loaded;
}

const PqApi& pq()
{
    return g_pq;
}

} // namespace tandrel
