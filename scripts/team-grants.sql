-- Accounts apart on a team's server: each database role reads and writes only the rows of the
-- login names granted to it. Without this file applied, every role that can connect shares every
-- row (one trusted team).
--
-- Run by the role that owns the program's tables (the one that first connected and made them),
-- after the program has made them; running it again (after an update that adds a table) is safe:
--
--   psql -h HOST -U OWNER -d tandrel -v ON_ERROR_STOP=1 -f scripts/team-grants.sql
--
-- Then, for each operator: a role of their own in the group tandrel_operator, and the login names
-- it may use (a login name may be granted to several roles, a role several login names):
--
--   create role operator1 login;            -- with a password, or as your authentication has it
--   grant tandrel_operator to operator1;
--   insert into team_grants (login_name, role_name) values ('u1', 'operator1');
--
-- Rows of the login name "guest" (the shared phrases and groups) stay readable by every role;
-- only a role granted "guest" writes them. The owner of the tables is not limited.
BEGIN;

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'tandrel_operator') THEN
        CREATE ROLE tandrel_operator NOLOGIN;
    END IF;
END
$$;

CREATE TABLE IF NOT EXISTS team_grants (
    login_name TEXT NOT NULL,
    role_name NAME NOT NULL,
    PRIMARY KEY (login_name, role_name)
);

-- A role sees its own grants only, and changes none.
REVOKE ALL ON team_grants FROM PUBLIC;
GRANT SELECT ON team_grants TO tandrel_operator;
ALTER TABLE team_grants ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS own_grants ON team_grants;
CREATE POLICY own_grants ON team_grants FOR SELECT USING (role_name = current_user);

-- Every table of the program: the rows of a granted login name, and the shared ones to read.
-- Tables without a login name of their own follow the row they belong to (a call's or a fax's
-- lines follow their task, by its serial number).
DO $$
DECLARE
    t RECORD;
    parent TEXT;
BEGIN
    FOR t IN
        SELECT c.relname AS name,
               EXISTS (SELECT 1 FROM information_schema.columns k
                       WHERE k.table_schema = n.nspname AND k.table_name = c.relname AND k.column_name = 'uid')
                   AS keyed
        FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
        WHERE n.nspname = current_schema() AND c.relkind = 'r'
          AND c.relname NOT IN ('team_grants', 'store_version', 'spool_moved', 'merged_sources')
    LOOP
        EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON %I TO tandrel_operator', t.name);
        EXECUTE format('ALTER TABLE %I ENABLE ROW LEVEL SECURITY', t.name);
        EXECUTE format('DROP POLICY IF EXISTS by_login_name ON %I', t.name);
        EXECUTE format('DROP POLICY IF EXISTS shared_rows ON %I', t.name);
        IF t.keyed THEN
            EXECUTE format('CREATE POLICY by_login_name ON %I USING (uid IN (SELECT login_name FROM team_grants '
                           'WHERE role_name = current_user)) WITH CHECK (uid IN (SELECT login_name FROM team_grants '
                           'WHERE role_name = current_user))', t.name);
            EXECUTE format('CREATE POLICY shared_rows ON %I FOR SELECT USING (uid = ''guest'')', t.name);
        ELSE
            parent := CASE lower(t.name) WHEN 'vlog' THEN 'vlist' WHEN 'faxlog' THEN 'faxlist' END;
            IF parent IS NULL THEN
                -- A table this file does not know: nobody but its owner reads it until it is added here.
                RAISE WARNING 'table % has no login name: only its owner reads it', t.name;
            ELSE
                EXECUTE format('CREATE POLICY by_login_name ON %I USING (EXISTS (SELECT 1 FROM %I p WHERE p.snum = '
                               '%I.snum)) WITH CHECK (EXISTS (SELECT 1 FROM %I p WHERE p.snum = %I.snum AND p.uid '
                               'IN (SELECT login_name FROM team_grants WHERE role_name = current_user)))',
                               t.name, parent, t.name, parent, t.name);
            END IF;
        END IF;
    END LOOP;
END
$$;

-- The keys of new rows and the numbering of new groups (one for every account: a role that sees
-- only its own rows still never takes a group ID another account's row holds), the schema's
-- version, and the spool's marks (which name no account). A sequence a later version of the
-- program makes is usable at once, without this file run again.
GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO tandrel_operator;
ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT USAGE, SELECT ON SEQUENCES TO tandrel_operator;
GRANT SELECT ON store_version TO tandrel_operator;
GRANT SELECT, INSERT, UPDATE, DELETE ON spool_moved TO tandrel_operator;

COMMIT;
