-- Heads witnessed by the desks (trail/Witness.h). WitnessHeads keeps the
-- latest head each desk's key signed of each chain; WitnessDesks the keys an
-- administrator registered. A desk records a head through record_witness
-- even without a session (a failed sign-in writes a row too); the server
-- cannot check an Ed25519 signature, so what it refuses is a head older
-- than the one the key has on record, which would let a copy of an old
-- signed head hide the rows after it. The check verifies the signatures.

SET LOCAL client_min_messages = warning;

CREATE TABLE IF NOT EXISTS WitnessHeads (
    DeskKey   TEXT NOT NULL,
    TableName TEXT NOT NULL,
    ChainSeq  BIGINT NOT NULL,
    Chain     TEXT NOT NULL,
    SignedUtc TEXT NOT NULL,
    Desk      TEXT NOT NULL,
    Target    TEXT NOT NULL,
    Signature TEXT NOT NULL,
    PRIMARY KEY (DeskKey, TableName)
);
CREATE TABLE IF NOT EXISTS WitnessDesks (
    DeskKey       TEXT NOT NULL PRIMARY KEY,
    Fingerprint   TEXT NOT NULL,
    Desk          TEXT NOT NULL,
    RegisteredBy  TEXT NOT NULL,
    RegisteredUtc TEXT NOT NULL
);

CREATE OR REPLACE FUNCTION paramconfig_api.record_witness(p_key text, p_table text, p_seq bigint, p_chain text,
                                                          p_utc text, p_desk text, p_target text,
                                                          p_signature text)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
AS $function$
BEGIN
    IF p_table NOT IN ('LogOper', 'UploadHistory') OR p_seq IS NULL OR p_seq < 1
       OR p_key IS NULL OR length(p_key) <> 44 OR p_chain !~ '^[0-9a-f]{64}$'
       OR p_signature IS NULL OR length(p_signature) <> 88
       OR p_utc IS NULL OR length(p_utc) > 40 OR p_desk IS NULL OR length(p_desk) > 300
       OR p_target IS NULL OR length(p_target) > 1000 THEN
        RAISE EXCEPTION 'Not a witnessed head.' USING ERRCODE = '22023';
    END IF;
    INSERT INTO WitnessHeads (DeskKey, TableName, ChainSeq, Chain, SignedUtc, Desk, Target, Signature)
        VALUES (p_key, p_table, p_seq, p_chain, p_utc, p_desk, p_target, p_signature)
        ON CONFLICT (DeskKey, TableName) DO UPDATE
        SET ChainSeq = excluded.ChainSeq, Chain = excluded.Chain, SignedUtc = excluded.SignedUtc,
            Desk = excluded.Desk, Target = excluded.Target, Signature = excluded.Signature
        WHERE WitnessHeads.ChainSeq <= excluded.ChainSeq;
END
$function$;

-- The head of each chain now: a desk signs it after a write even where it
-- may read no row (no session yet). Chain values are digests, no secret.
CREATE OR REPLACE FUNCTION paramconfig_api.trail_heads()
RETURNS TABLE (table_name text, chain_seq bigint, chain text)
LANGUAGE sql STABLE SECURITY DEFINER
AS $function$
    (SELECT 'LogOper'::text, t.ChainSeq, t.Chain FROM LogOper t
        WHERE t.ChainSeq BETWEEN 1 AND 9223372036854775806 ORDER BY t.ChainSeq DESC LIMIT 1)
    UNION ALL
    (SELECT 'UploadHistory'::text, u.ChainSeq, u.Chain FROM UploadHistory u
        WHERE u.ChainSeq BETWEEN 1 AND 9223372036854775806 ORDER BY u.ChainSeq DESC LIMIT 1);
$function$;

-- The chain value at a place of a chain (NULL where no row is there): a
-- desk checks that the head it signed last is still where it was before it
-- signs a new one.
CREATE OR REPLACE FUNCTION paramconfig_api.chain_at(p_table text, p_seq bigint)
RETURNS text
LANGUAGE plpgsql STABLE SECURITY DEFINER
AS $function$
DECLARE
    found text;
BEGIN
    IF p_table = 'LogOper' THEN
        SELECT Chain INTO found FROM LogOper WHERE ChainSeq = p_seq;
    ELSIF p_table = 'UploadHistory' THEN
        SELECT Chain INTO found FROM UploadHistory WHERE ChainSeq = p_seq;
    END IF;
    RETURN found;
END
$function$;

-- An administrator registers a desk's key; the server logs it in the
-- session's name.
CREATE OR REPLACE FUNCTION paramconfig_api.register_desk(p_key text, p_fingerprint text, p_desk text,
                                                         p_utc text, p_log jsonb)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
AS $function$
DECLARE
    caller Sessions := paramconfig_session(true);
BEGIN
    IF p_key IS NULL OR length(p_key) <> 44 OR p_fingerprint IS NULL OR length(p_fingerprint) > 64
       OR p_desk IS NULL OR length(p_desk) > 300 OR p_utc IS NULL OR length(p_utc) > 40 THEN
        RAISE EXCEPTION 'Not a desk key.' USING ERRCODE = '22023';
    END IF;
    INSERT INTO WitnessDesks (DeskKey, Fingerprint, Desk, RegisteredBy, RegisteredUtc)
        VALUES (p_key, p_fingerprint, p_desk, caller.UserId, p_utc)
        ON CONFLICT (DeskKey) DO NOTHING;
    IF FOUND THEN
        PERFORM paramconfig_log(p_log, caller.UserId, NULL, NULL);
    END IF;
END
$function$;

DO $do$
BEGIN
    EXECUTE format('ALTER FUNCTION paramconfig_api.record_witness(text, text, bigint, text, text, text, text, text) '
                   'SET search_path = %I, pg_temp', current_schema());
    EXECUTE format('ALTER FUNCTION paramconfig_api.trail_heads() SET search_path = %I, pg_temp', current_schema());
    EXECUTE format('ALTER FUNCTION paramconfig_api.chain_at(text, bigint) SET search_path = %I, pg_temp',
                   current_schema());
    EXECUTE format('ALTER FUNCTION paramconfig_api.register_desk(text, text, text, text, jsonb) '
                   'SET search_path = %I, pg_temp', current_schema());
    EXECUTE format('CREATE OR REPLACE VIEW paramconfig_read.witnessheads AS '
                   'SELECT * FROM %I.witnessheads WHERE paramconfig_api.signed_in()', current_schema());
    EXECUTE format('CREATE OR REPLACE VIEW paramconfig_read.witnessdesks AS '
                   'SELECT * FROM %I.witnessdesks WHERE paramconfig_api.signed_in()', current_schema());
END
$do$;
REVOKE ALL ON FUNCTION paramconfig_api.record_witness(text, text, bigint, text, text, text, text, text) FROM PUBLIC;
REVOKE ALL ON FUNCTION paramconfig_api.trail_heads() FROM PUBLIC;
REVOKE ALL ON FUNCTION paramconfig_api.chain_at(text, bigint) FROM PUBLIC;
REVOKE ALL ON FUNCTION paramconfig_api.register_desk(text, text, text, text, jsonb) FROM PUBLIC;
REVOKE ALL ON WitnessHeads FROM PUBLIC;
REVOKE ALL ON WitnessDesks FROM PUBLIC;

-- The desks set up before (their roles use the schema, as grant-desk gives
-- it) may record and read the heads as the ones set up later.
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
        EXECUTE format('GRANT EXECUTE ON FUNCTION paramconfig_api.record_witness(text, text, bigint, text, text, '
                       'text, text, text), paramconfig_api.trail_heads(), paramconfig_api.chain_at(text, bigint), '
                       'paramconfig_api.register_desk(text, text, text, text, jsonb) TO %s', desk.grantee);
        EXECUTE format('GRANT SELECT ON paramconfig_read.witnessheads, paramconfig_read.witnessdesks TO %s',
                       desk.grantee);
    END LOOP;
END
$do$;
