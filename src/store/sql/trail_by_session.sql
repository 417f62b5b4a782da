-- A row a desk appends to the trail names the operator of its session, never
-- one the desk sends. The function that computes the chain moves out of the
-- desks' reach (paramconfig_append_row, beside the tables, called only by the
-- server's own functions), and paramconfig_api.append_trail, which the desks
-- call, puts the session's operator into the row before handing it on:
--  - a log row names the operator whose session the connection holds (one
--    that ran out too: it still tells who signed in at that desk, as the idle
--    lock's rows do), with the name the accounts keep; a connection with no
--    session at all (a failed sign-in before anyone signed in) writes its row
--    with no operator;
--  - an upload is recorded only in a session, and only in the name of its
--    operator: a row naming another (a queued upload of an operator who has
--    since signed out) is refused, and stays queued at the desk until its
--    operator signs in there again.

SET LOCAL client_min_messages = warning;

DO $do$
DECLARE
    granted record;
BEGIN
    IF to_regprocedure(format('%I.paramconfig_append_row(text, jsonb)', current_schema())) IS NULL THEN
        ALTER FUNCTION paramconfig_api.append_trail(text, jsonb) RENAME TO paramconfig_append_row;
        EXECUTE format('ALTER FUNCTION paramconfig_api.paramconfig_append_row(text, jsonb) SET SCHEMA %I',
                       current_schema());
    END IF;
    -- The rights given on it while the desks could call it go with the move.
    FOR granted IN
        SELECT DISTINCT CASE WHEN g.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(g.grantee)) END
                   AS grantee
        FROM pg_proc p, aclexplode(p.proacl) g
        WHERE p.oid = format('%I.paramconfig_append_row(text, jsonb)', current_schema())::regprocedure
          AND g.grantee <> p.proowner
    LOOP
        EXECUTE format('REVOKE ALL ON FUNCTION paramconfig_append_row(text, jsonb) FROM %s', granted.grantee);
    END LOOP;
END
$do$;
REVOKE ALL ON FUNCTION paramconfig_append_row(text, jsonb) FROM PUBLIC;

CREATE OR REPLACE FUNCTION paramconfig_api.append_trail(p_table text, p_values jsonb)
RETURNS bigint
LANGUAGE plpgsql
SECURITY DEFINER
AS $function$
DECLARE
    caller Sessions;
    named text;
BEGIN
    IF p_values IS NULL OR jsonb_typeof(p_values) <> 'object' THEN
        RAISE EXCEPTION 'The values of a row of % are not an object.', p_table USING ERRCODE = '22023';
    END IF;
    -- A role that may write the trail's tables itself (their owner: the
    -- build, a copy, the site's own tools) gains nothing from the check; its
    -- rows are taken as sent.
    IF p_table IN ('LogOper', 'UploadHistory') AND has_table_privilege(session_user, p_table, 'INSERT') THEN
        RETURN paramconfig_append_row(p_table, p_values);
    END IF;
    SELECT * INTO caller FROM Sessions WHERE TokenHash = paramconfig_token_hash();
    IF p_table = 'UploadHistory' THEN
        IF NOT FOUND THEN
            RAISE EXCEPTION 'Not signed in: an upload is recorded in the name of a signed-in operator.'
                USING ERRCODE = '28000';
        END IF;
        named := p_values ->> 'UserId';
        IF named IS NOT NULL AND named <> caller.UserId THEN
            RAISE EXCEPTION 'An upload of operator % is recorded only while % is signed in at the desk.',
                named, named USING ERRCODE = '42501';
        END IF;
    END IF;
    IF caller.UserId IS NULL THEN
        p_values := p_values || jsonb_build_object('UserId', '', 'UserName', '');
    ELSE
        p_values := p_values || jsonb_build_object(
            'UserId', caller.UserId,
            'UserName', coalesce((SELECT UserName FROM Operators WHERE UserId = caller.UserId), ''));
    END IF;
    RETURN paramconfig_append_row(p_table, p_values);
END
$function$;

DO $do$
BEGIN
    EXECUTE format('ALTER FUNCTION paramconfig_api.append_trail(text, jsonb) SET search_path = %I, pg_temp',
                   current_schema());
END
$do$;
REVOKE ALL ON FUNCTION paramconfig_api.append_trail(text, jsonb) FROM PUBLIC;

-- The desks that could call the function before (their roles use the
-- schema, as grant-desk gives it) call this one.
DO $do$
DECLARE
    desk record;
BEGIN
    FOR desk IN
        SELECT DISTINCT quote_ident(pg_get_userbyid(g.grantee)) AS grantee
        FROM pg_namespace n, aclexplode(n.nspacl) g
        WHERE n.nspname = 'paramconfig_api' AND g.grantee <> 0 AND g.grantee <> n.nspowner
          AND g.privilege_type = 'USAGE'
    LOOP
        EXECUTE format('GRANT EXECUTE ON FUNCTION paramconfig_api.append_trail(text, jsonb) TO %s', desk.grantee);
    END LOOP;
END
$do$;
