-- What a desk reads on a shared server, it reads through views of its own
-- schema, paramconfig_read, named as the tables are: a desk's connection puts
-- that schema first in its search path (store/DataModule.h), so the
-- program's statements stay as they are, while the desk's role holds no
-- right on any table. Every view but the schema's version answers only a
-- connection with a session a sign-in started (paramconfig_api.signed_in,
-- checked once per statement); what a desk writes goes through the
-- functions of paramconfig_api.

-- Steps already taken (a migration applied again) pass without a notice.
SET LOCAL client_min_messages = warning;

CREATE SCHEMA IF NOT EXISTS paramconfig_read;
REVOKE ALL ON SCHEMA paramconfig_read FROM PUBLIC;

-- Whether the connection names a session that has not run out; refused with
-- the reason otherwise. Reads only, so that a statement checks it once.
CREATE OR REPLACE FUNCTION paramconfig_api.signed_in() RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER
AS $function$
BEGIN
    IF NOT EXISTS (
           SELECT 1 FROM Sessions s
           WHERE s.TokenHash = paramconfig_token_hash()
             AND s.LastUsed + make_interval(mins => coalesce(
                     (SELECT p.IdleMinutes FROM LoginPolicy p WHERE p.Id = 1 AND p.IdleMinutes BETWEEN 1 AND 10000),
                     15)) >= clock_timestamp()) THEN
        RAISE EXCEPTION 'Not signed in, or the sign-in has run out: please sign in again.' USING ERRCODE = '28000';
    END IF;
    RETURN true;
END
$function$;

-- Makes the views anew from the tables as they are now: a later migration
-- that adds a column calls it again.
CREATE OR REPLACE FUNCTION paramconfig_make_read_views() RETURNS void
LANGUAGE plpgsql
AS $function$
DECLARE
    name text;
BEGIN
    FOREACH name IN ARRAY ARRAY['logoper', 'uploadhistory', 'profileapprovals', 'sitesettings', 'trailstart'] LOOP
        EXECUTE format('DROP VIEW IF EXISTS paramconfig_read.%I', name);
        EXECUTE format('CREATE VIEW paramconfig_read.%1$I AS SELECT * FROM %2$I.%1$I WHERE paramconfig_api.signed_in()',
                       name, current_schema());
    END LOOP;
    -- A desk checks the schema's version before anyone signs in.
    DROP VIEW IF EXISTS paramconfig_read.schemaversion;
    EXECUTE format('CREATE VIEW paramconfig_read.schemaversion AS SELECT * FROM %I.schemaversion', current_schema());
END
$function$;

DO $do$
BEGIN
    EXECUTE format('ALTER FUNCTION paramconfig_api.signed_in() SET search_path = %I, pg_temp', current_schema());
    EXECUTE format('ALTER FUNCTION paramconfig_make_read_views() SET search_path = %I, pg_temp', current_schema());
END
$do$;
REVOKE ALL ON FUNCTION paramconfig_api.signed_in() FROM PUBLIC;
REVOKE ALL ON FUNCTION paramconfig_make_read_views() FROM PUBLIC;
SELECT paramconfig_make_read_views();

-- Rights on the tables themselves, as an earlier set-up gave the desks, are
-- taken away; grant-desk gives the views instead.
DO $do$
DECLARE
    granted record;
BEGIN
    FOR granted IN
        SELECT DISTINCT c.relname AS tablename,
               CASE WHEN g.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(g.grantee)) END AS grantee
        FROM pg_class c, aclexplode(c.relacl) g
        WHERE c.relnamespace = current_schema()::regnamespace
          AND c.relkind IN ('r', 'S')
          AND g.grantee <> c.relowner
    LOOP
        EXECUTE format('REVOKE ALL ON %I FROM %s', granted.tablename, granted.grantee);
    END LOOP;
END
$do$;
