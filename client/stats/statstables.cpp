#include "client/stats/statsfeature.h"

#include "client/store/tableregistry.h"

namespace tandrel::stats {

// The SMS sent per user, day and text length, of the records the service accepted: what the day
// totals read instead of the records themselves (ten years of a million records are some
// thousands of rows here). Length, not billed parts, because the parts follow the account's
// characters per message, which may change. The store's own triggers keep it: a record added
// adds its recipients, one deleted (or changed) takes them off again, whichever program writes
// the record. A store made before it is summed once when the table comes (an empty summary of a
// store with records is one that has not been filled yet: the triggers leave rows of 0 behind).
void registerTables(TableRegistry& registry)
{
    StoredTable days;
    days.name = QStringLiteral("send_days");
    days.statements = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS send_days (uid TEXT NOT NULL, d TEXT NOT NULL, len INTEGER NOT "
                       "NULL, num BIGINT NOT NULL, PRIMARY KEY (uid, d, len))"),
        QStringLiteral("INSERT INTO send_days (uid, d, len, num) SELECT coalesce(uid, ''), substr(intime, 1, 10), "
                       "coalesce(length(msg), 0), sum(coalesce(num, 0)) FROM send WHERE tag = '成功' AND intime IS "
                       "NOT NULL AND NOT EXISTS (SELECT 1 FROM send_days) GROUP BY coalesce(uid, ''), "
                       "substr(intime, 1, 10), coalesce(length(msg), 0)"),
    };
    days.fileStatements = {
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS send_days_insert AFTER INSERT ON send "
                       "WHEN new.tag = '成功' AND new.intime IS NOT NULL BEGIN "
                       "INSERT INTO send_days (uid, d, len, num) VALUES (coalesce(new.uid, ''), "
                       "substr(new.intime, 1, 10), coalesce(length(new.msg), 0), coalesce(new.num, 0)) "
                       "ON CONFLICT (uid, d, len) DO UPDATE SET num = num + excluded.num; END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS send_days_delete AFTER DELETE ON send "
                       "WHEN old.tag = '成功' AND old.intime IS NOT NULL BEGIN "
                       "UPDATE send_days SET num = num - coalesce(old.num, 0) WHERE uid = coalesce(old.uid, '') "
                       "AND d = substr(old.intime, 1, 10) AND len = coalesce(length(old.msg), 0); END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS send_days_update AFTER UPDATE OF uid, num, msg, tag, intime "
                       "ON send BEGIN "
                       "UPDATE send_days SET num = num - coalesce(old.num, 0) WHERE old.tag = '成功' "
                       "AND uid = coalesce(old.uid, '') AND d = substr(old.intime, 1, 10) "
                       "AND len = coalesce(length(old.msg), 0); "
                       "INSERT INTO send_days (uid, d, len, num) SELECT coalesce(new.uid, ''), "
                       "substr(new.intime, 1, 10), coalesce(length(new.msg), 0), coalesce(new.num, 0) "
                       "WHERE new.tag = '成功' AND new.intime IS NOT NULL "
                       "ON CONFLICT (uid, d, len) DO UPDATE SET num = num + excluded.num; END"),
    };
    days.serverStatements = {
        QStringLiteral("CREATE OR REPLACE FUNCTION send_days_keep() RETURNS trigger LANGUAGE plpgsql AS $$ "
                       "BEGIN "
                       "IF TG_OP <> 'INSERT' THEN "
                       "IF OLD.tag = '成功' AND OLD.intime IS NOT NULL THEN "
                       "UPDATE send_days SET num = send_days.num - coalesce(OLD.num, 0) "
                       "WHERE uid = coalesce(OLD.uid, '') AND d = substr(OLD.intime, 1, 10) "
                       "AND len = coalesce(length(OLD.msg), 0); "
                       "END IF; "
                       "END IF; "
                       "IF TG_OP <> 'DELETE' THEN "
                       "IF NEW.tag = '成功' AND NEW.intime IS NOT NULL THEN "
                       "INSERT INTO send_days (uid, d, len, num) VALUES (coalesce(NEW.uid, ''), "
                       "substr(NEW.intime, 1, 10), coalesce(length(NEW.msg), 0), coalesce(NEW.num, 0)) "
                       "ON CONFLICT (uid, d, len) DO UPDATE SET num = send_days.num + excluded.num; "
                       "END IF; "
                       "END IF; "
                       "RETURN NULL; "
                       "END $$"),
        QStringLiteral("DROP TRIGGER IF EXISTS send_days_keep ON send"),
        QStringLiteral("CREATE TRIGGER send_days_keep AFTER INSERT OR UPDATE OR DELETE ON send "
                       "FOR EACH ROW EXECUTE PROCEDURE send_days_keep()"),
    };
    days.schemaVersion = 5;
    days.derived = true;
    registry.addTable(days);
}

} // namespace tandrel::stats
