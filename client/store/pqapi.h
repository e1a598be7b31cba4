#pragma once
// The libpq functions the store calls on a server connection's handle. libpq (with its TLS,
// Kerberos and LDAP libraries) is opened on first use, not at the program's start: the PostgreSQL
// driver plugin has it loaded by then, and the same copy is used.
#include <libpq-fe.h>

namespace tandrel {

struct PqApi {
    decltype(&::PQcancel) cancel;
    decltype(&::PQclear) clear;
    decltype(&::PQconsumeInput) consumeInput;
    decltype(&::PQenterPipelineMode) enterPipelineMode;
    decltype(&::PQerrorMessage) errorMessage;
    decltype(&::PQexec) exec;
    decltype(&::PQexitPipelineMode) exitPipelineMode;
    decltype(&::PQfname) fname;
    decltype(&::PQfreeCancel) freeCancel;
    decltype(&::PQfreemem) freemem;
    decltype(&::PQftype) ftype;
    decltype(&::PQgetCancel) getCancel;
    decltype(&::PQgetResult) getResult;
    decltype(&::PQgetisnull) getisnull;
    decltype(&::PQgetlength) getlength;
    decltype(&::PQgetvalue) getvalue;
    decltype(&::PQisBusy) isBusy;
    decltype(&::PQnfields) nfields;
    decltype(&::PQpipelineSync) pipelineSync;
    decltype(&::PQresultErrorMessage) resultErrorMessage;
    decltype(&::PQresultStatus) resultStatus;
    decltype(&::PQsendQueryParams) sendQueryParams;
    decltype(&::PQsetSingleRowMode) setSingleRowMode;
    decltype(&::PQsocket) socket;
    decltype(&::PQstatus) status;
    decltype(&::PQtransactionStatus) transactionStatus;
    decltype(&::PQunescapeBytea) unescapeBytea;
};

// Whether libpq could be opened and every function above found (opened on the first call).
bool loadPq();

// The table, once loadPq() said yes; every handle accessor asks it first, so code holding a
// handle may call through it.
const PqApi& pq();

} // namespace tandrel
