-- The server writes the trail itself: a desk appends a row of the operation
-- log (LogOper) or of the upload history (UploadHistory) only through
-- paramconfig_api.append_trail, which takes the trail's lock, finds the row
-- the new one follows, and computes ChainSeq and Chain as the program does
-- (store/TrailChain.h: the same encoding, so chains written before go on).
-- A desk's role holds no right to insert into either table, so no row of
-- its own making, nor a chain value it computed, can enter the trail.
--
-- p_values: the row's columns as a JSON object of texts ("1" for a number
-- 1, null for NULL); every name must be one the table's chain covers,
-- ChainSeq and Chain excepted. Returns the row's ChainSeq.

CREATE SCHEMA IF NOT EXISTS paramconfig_api;

CREATE OR REPLACE FUNCTION paramconfig_api.append_trail(p_table text, p_values jsonb)
RETURNS bigint
LANGUAGE plpgsql
SECURITY DEFINER
AS $function$
DECLARE
    fields text[];
    field text;
    value text;
    name_bytes bytea;
    value_bytes bytea;
    encoded bytea := ''::bytea;
    head_seq bigint;
    head_chain text;
    previous text;
    unchained bigint;
    lowered jsonb;
    columns text;
BEGIN
    IF p_table = 'LogOper' THEN
        fields := ARRAY['ChainSeq', 'UserId', 'UserName', 'OperTitle', 'OperType', 'OperMem',
                        'OperTime', 'UtcTime', 'ZoneOffset', 'SubjectId'];
    ELSIF p_table = 'UploadHistory' THEN
        fields := ARRAY['ChainSeq', 'UploadTime', 'UtcTime', 'ZoneOffset', 'UserId', 'UserName',
                        'TargetPath', 'DriveLabel', 'FsId', 'ProfilePath', 'Ok', 'Outcome', 'Sha256',
                        'RowKey', 'ApprovalId'];
    ELSE
        RAISE EXCEPTION '% is not a trail table.', p_table USING ERRCODE = '22023';
    END IF;
    IF p_values IS NULL OR jsonb_typeof(p_values) <> 'object' THEN
        RAISE EXCEPTION 'The values of a row of % are not an object.', p_table USING ERRCODE = '22023';
    END IF;
    FOR field IN SELECT jsonb_object_keys(p_values) LOOP
        IF field = 'ChainSeq' OR NOT field = ANY (fields) THEN
            RAISE EXCEPTION 'The column % of % is not covered by its chain.', field, p_table
                USING ERRCODE = '22023';
        END IF;
        IF jsonb_typeof(p_values -> field) NOT IN ('string', 'null') THEN
            RAISE EXCEPTION 'The value of % of % is not a text.', field, p_table USING ERRCODE = '22023';
        END IF;
    END LOOP;

    -- One writer at a time per chain: the key and item the program's own
    -- appends take (AdvisoryLock::Trail, the table's name).
    PERFORM pg_advisory_xact_lock(1346568196, hashtext(p_table));
    -- The highest row in line whose next place is free: a row put in far
    -- ahead is not in line, and cannot stop the chain.
    EXECUTE format('SELECT t.ChainSeq, t.Chain FROM %1$I t '
                   'WHERE t.ChainSeq >= 1 AND t.ChainSeq < 9223372036854775807 '
                   'AND (t.ChainSeq = 1 OR EXISTS (SELECT 1 FROM %1$I p WHERE p.ChainSeq = t.ChainSeq - 1)) '
                   'AND NOT EXISTS (SELECT 1 FROM %1$I n WHERE n.ChainSeq = t.ChainSeq + 1) '
                   'ORDER BY t.ChainSeq DESC LIMIT 1', lower(p_table))
        INTO head_seq, head_chain;
    IF head_seq IS NULL THEN
        -- Anchored on the rows there were when the chain began.
        SELECT RowsBefore INTO unchained FROM TrailStart WHERE TableName = p_table;
        IF unchained IS NULL THEN
            EXECUTE format('SELECT count(*) FROM %I WHERE ChainSeq IS NULL', lower(p_table)) INTO unchained;
        END IF;
        previous := encode(sha256(convert_to(format(E'ParamConfig trail anchor\n%s\n%s', p_table, unchained),
                                             'UTF8')), 'hex');
        head_seq := 0;
    ELSE
        previous := head_chain;
    END IF;

    p_values := p_values || jsonb_build_object('ChainSeq', (head_seq + 1)::text);
    FOREACH field IN ARRAY fields LOOP
        value := p_values ->> field;
        IF value IS NOT NULL THEN
            name_bytes := convert_to(field, 'UTF8');
            value_bytes := convert_to(value, 'UTF8');
            encoded := encoded || int4send(octet_length(name_bytes)) || name_bytes
                       || int4send(octet_length(value_bytes)) || value_bytes;
        END IF;
    END LOOP;
    p_values := p_values || jsonb_build_object(
        'Chain', encode(sha256(convert_to(previous, 'UTF8') || encoded), 'hex'));

    SELECT jsonb_object_agg(lower(key), v), string_agg(quote_ident(lower(key)), ', ')
        INTO lowered, columns
        FROM jsonb_each(p_values) AS e(key, v);
    EXECUTE format('INSERT INTO %1$I (%2$s) SELECT %2$s FROM jsonb_populate_record(NULL::%1$I, $1)',
                   lower(p_table), columns)
        USING lowered;
    RETURN head_seq + 1;
END
$function$;

-- The function finds the tables in the schema they were made in, and never
-- in a schema a caller could put first (pg_temp is searched last).
DO $do$
BEGIN
    EXECUTE format('ALTER FUNCTION paramconfig_api.append_trail(text, jsonb) SET search_path = %I, pg_temp',
                   current_schema());
END
$do$;

-- Only the roles given it (paramconfig-cli server grant-desk) may call it.
REVOKE ALL ON FUNCTION paramconfig_api.append_trail(text, jsonb) FROM PUBLIC;
REVOKE ALL ON SCHEMA paramconfig_api FROM PUBLIC;

-- Rights to write the trail tables directly, as an earlier set-up gave the
-- desks, are taken away: from now on rows enter them only through the
-- function above.
DO $do$
DECLARE
    granted record;
BEGIN
    FOR granted IN
        SELECT DISTINCT c.relname AS tablename,
               CASE WHEN g.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(g.grantee)) END AS grantee
        FROM pg_class c, aclexplode(c.relacl) g
        WHERE c.relnamespace = current_schema()::regnamespace
          AND c.relname IN ('logoper', 'uploadhistory')
          AND g.grantee <> c.relowner
          AND g.privilege_type IN ('INSERT', 'UPDATE', 'DELETE', 'TRUNCATE')
    LOOP
        EXECUTE format('REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON %I FROM %s', granted.tablename,
                       granted.grantee);
    END LOOP;
END
$do$;
