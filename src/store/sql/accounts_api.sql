-- The accounts on a shared server: the server checks passwords, keeps the
-- sign-in guard and the sessions, and decides who may change what. A desk's
-- role may call the functions of paramconfig_api and holds no right on the
-- tables below, so nothing a desk sends outside the program can add an
-- account, change a password or a role, lift a lock or read a hash.
--
-- Passwords. A desk stretches the typed password itself (Argon2id, with the
-- salt and limits key_params hands out for the ID) and sends the stretched
-- key; the server keeps only SHA-256 of that key (Operators.KeyHash) beside
-- the parameters (Operators.KeyParams: the stored form without its last
-- field; 'plain' for a password an earlier version kept as typed, whose key
-- is its UTF-8 bytes). A password the owner writes into PassWord (the build,
-- a copied database) is taken apart the same way by a trigger and never kept.
--
-- Sessions. A right password gives a random token, kept hashed with the
-- operator's ID and authority; the desk's connection names it in the setting
-- paramconfig.session, which every function below reads. A session not used
-- for the idle sign-out period of LoginPolicy runs out; a right password of
-- the same operator (the idle lock) brings it back.
--
-- Log rows. Each function that changes an account appends the row that
-- tells it in its own transaction, through append_trail, with the operator
-- taken from the session: a desk sends only the row's words and times.

-- Steps already taken (a migration applied again) pass without a notice.
SET LOCAL client_min_messages = warning;

CREATE TABLE IF NOT EXISTS Sessions (
    TokenHash TEXT NOT NULL PRIMARY KEY,
    UserId    TEXT NOT NULL,
    RoleType  INTEGER NOT NULL,
    LastUsed  TIMESTAMPTZ NOT NULL,
    CheckedAt TIMESTAMPTZ NOT NULL
);

-- A value only the server knows, from which made-up salts for IDs that do
-- not exist are derived (the same every time for one ID).
CREATE TABLE IF NOT EXISTS ServerSecret (
    Id     INTEGER NOT NULL PRIMARY KEY CHECK (Id = 1),
    Secret BYTEA NOT NULL
);
INSERT INTO ServerSecret (Id, Secret)
    VALUES (1, sha256(convert_to(gen_random_uuid()::text || gen_random_uuid()::text, 'UTF8')))
    ON CONFLICT (Id) DO NOTHING;

ALTER TABLE Operators ADD COLUMN IF NOT EXISTS KeyParams TEXT;
ALTER TABLE Operators ADD COLUMN IF NOT EXISTS KeyHash TEXT;

-- The bytes of a base64 field as libsodium and the program write it
-- (padding left out or not).
CREATE OR REPLACE FUNCTION paramconfig_key_bytes(p_text text) RETURNS bytea
LANGUAGE sql IMMUTABLE STRICT
AS $function$
    SELECT decode(p_text || repeat('=', (4 - length(p_text) % 4) % 4), 'base64')
$function$;

-- A stored password form taken apart into its parameters and SHA-256 of its
-- key. A form that names a hash but cannot be read matches nothing.
CREATE OR REPLACE FUNCTION paramconfig_password_to_key() RETURNS trigger
LANGUAGE plpgsql
AS $function$
DECLARE
    last_field text;
BEGIN
    IF NEW.PassWord IS NULL THEN
        RETURN NEW;
    END IF;
    IF NEW.PassWord ~ '^\$argon2id\$v=19\$m=[0-9]{1,10},t=[0-9]{1,10},p=1\$[A-Za-z0-9+/]{11,}\$[A-Za-z0-9+/]{22,}$'
       OR NEW.PassWord ~ '^pbkdf2-sha256\$[0-9]{1,10}\$[A-Za-z0-9+/=]+\$[A-Za-z0-9+/=]+$' THEN
        last_field := substring(NEW.PassWord FROM '[^$]*$');
        NEW.KeyParams := left(NEW.PassWord, length(NEW.PassWord) - length(last_field) - 1);
        NEW.KeyHash := encode(sha256(paramconfig_key_bytes(last_field)), 'hex');
    ELSIF NEW.PassWord LIKE '$argon2id$%' OR NEW.PassWord LIKE 'pbkdf2-sha256$%' THEN
        NEW.KeyParams := 'unreadable';
        NEW.KeyHash := '';
    ELSE
        NEW.KeyParams := 'plain';
        NEW.KeyHash := encode(sha256(convert_to(NEW.PassWord, 'UTF8')), 'hex');
    END IF;
    NEW.PassWord := NULL;
    RETURN NEW;
END
$function$;

DROP TRIGGER IF EXISTS OperatorsPasswordToKey ON Operators;
CREATE TRIGGER OperatorsPasswordToKey BEFORE INSERT OR UPDATE OF PassWord ON Operators
    FOR EACH ROW EXECUTE FUNCTION paramconfig_password_to_key();

-- Rows as they are: every password taken apart; an account without any (an
-- earlier version's) has the empty password, as on a desk's own database.
UPDATE Operators SET PassWord = PassWord WHERE PassWord IS NOT NULL;
UPDATE Operators SET KeyParams = 'plain', KeyHash = encode(sha256(''::bytea), 'hex')
    WHERE PassWord IS NULL AND KeyParams IS NULL;

-- How the session this connection names is kept: SHA-256 of its token.
CREATE OR REPLACE FUNCTION paramconfig_token_hash() RETURNS text
LANGUAGE sql STABLE
AS $function$
    SELECT encode(sha256(convert_to(coalesce(current_setting('paramconfig.session', true), ''), 'UTF8')), 'hex')
$function$;

-- The limits in force, the row added from the seed a desk sends where there
-- is none yet (each value from 1 to 10000, else its default).
CREATE OR REPLACE FUNCTION paramconfig_policy(p_seed integer[]) RETURNS LoginPolicy
LANGUAGE plpgsql
AS $function$
DECLARE
    policy LoginPolicy;
    defaults integer[] := ARRAY[5, 15, 15, 15];
    seed integer[] := ARRAY[5, 15, 15, 15];
BEGIN
    SELECT * INTO policy FROM LoginPolicy WHERE Id = 1;
    IF NOT FOUND THEN
        FOR i IN 1..4 LOOP
            IF p_seed IS NOT NULL AND p_seed[i] BETWEEN 1 AND 10000 THEN
                seed[i] := p_seed[i];
            END IF;
        END LOOP;
        INSERT INTO LoginPolicy (Id, MaxFailedLogins, FailureWindowMinutes, LockMinutes, IdleMinutes)
            VALUES (1, seed[1], seed[2], seed[3], seed[4]) ON CONFLICT (Id) DO NOTHING;
        SELECT * INTO policy FROM LoginPolicy WHERE Id = 1;
    END IF;
    IF NOT policy.MaxFailedLogins BETWEEN 1 AND 10000 THEN policy.MaxFailedLogins := defaults[1]; END IF;
    IF NOT policy.FailureWindowMinutes BETWEEN 1 AND 10000 THEN policy.FailureWindowMinutes := defaults[2]; END IF;
    IF NOT policy.LockMinutes BETWEEN 1 AND 10000 THEN policy.LockMinutes := defaults[3]; END IF;
    IF policy.IdleMinutes IS NULL OR NOT policy.IdleMinutes BETWEEN 1 AND 10000 THEN
        policy.IdleMinutes := defaults[4];
    END IF;
    RETURN policy;
END
$function$;

-- The session the connection names, used now; refused when there is none,
-- it ran out, or (p_admin) its operator is no administrator.
CREATE OR REPLACE FUNCTION paramconfig_session(p_admin boolean) RETURNS Sessions
LANGUAGE plpgsql
AS $function$
DECLARE
    caller Sessions;
    idle integer;
BEGIN
    SELECT * INTO caller FROM Sessions
        WHERE TokenHash = paramconfig_token_hash();
    idle := (paramconfig_policy(NULL)).IdleMinutes;
    IF NOT FOUND OR caller.LastUsed + make_interval(mins => idle) < clock_timestamp() THEN
        RAISE EXCEPTION 'Not signed in, or the sign-in has run out: please sign in again.'
            USING ERRCODE = '28000';
    END IF;
    -- The authority stored with the session, as it is now: a role taken
    -- away or an account deleted counts at once.
    SELECT RoleType INTO caller.RoleType FROM Operators WHERE UserId = caller.UserId;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'The signed-in operator no longer exists.' USING ERRCODE = '28000';
    END IF;
    IF p_admin AND caller.RoleType <> 1 THEN
        RAISE EXCEPTION 'Only an administrator may do this.' USING ERRCODE = '42501';
    END IF;
    UPDATE Sessions SET LastUsed = clock_timestamp() WHERE TokenHash = caller.TokenHash;
    RETURN caller;
END
$function$;

-- Appends the log row a desk described (its words and times only), in the
-- name of the session's operator, about p_subject.
CREATE OR REPLACE FUNCTION paramconfig_log(p_log jsonb, p_user text, p_subject text, p_given text)
RETURNS void
LANGUAGE plpgsql
AS $function$
DECLARE
    field text;
    row_values jsonb := '{}'::jsonb;
BEGIN
    IF p_log IS NULL THEN
        RETURN;
    END IF;
    FOR field IN SELECT jsonb_object_keys(p_log) LOOP
        IF NOT field = ANY (ARRAY['OperTitle', 'OperType', 'OperMem', 'OperTime', 'UtcTime', 'ZoneOffset']) THEN
            RAISE EXCEPTION 'A log row names its operator through the session, not %.', field
                USING ERRCODE = '22023';
        END IF;
        IF jsonb_typeof(p_log -> field) <> 'string' THEN
            RAISE EXCEPTION 'The value of % is not a text.', field USING ERRCODE = '22023';
        END IF;
        row_values := row_values || jsonb_build_object(field, p_log ->> field);
    END LOOP;
    -- An account's ID is told once it is given.
    IF p_given IS NOT NULL AND (row_values ->> 'OperMem') IS NOT NULL THEN
        row_values := row_values || jsonb_build_object('OperMem', replace(row_values ->> 'OperMem', E'\u0001', p_given));
    END IF;
    row_values := row_values || jsonb_build_object(
        'UserId', p_user,
        'UserName', coalesce((SELECT UserName FROM Operators WHERE UserId = p_user), ''),
        'SubjectId', p_subject);
    PERFORM paramconfig_api.append_trail('LogOper', row_values);
END
$function$;

-- Counts a password check against the guard and tells its outcome:
-- UnknownId, Locked, WrongPassword or SignedIn (with the ID's lock).
CREATE OR REPLACE FUNCTION paramconfig_check(p_id text, p_key bytea, p_seed integer[],
                                             OUT outcome text, OUT locked_until bigint,
                                             OUT locked_now boolean)
LANGUAGE plpgsql
AS $function$
DECLARE
    stored Operators;
    policy LoginPolicy;
    now_secs bigint := floor(extract(epoch FROM clock_timestamp()));
    failures integer;
BEGIN
    locked_now := false;
    SELECT * INTO stored FROM Operators WHERE UserId = p_id;
    IF NOT FOUND THEN
        outcome := 'UnknownId';
        RETURN;
    END IF;
    PERFORM pg_advisory_xact_lock(1346568194, hashtext(p_id));
    policy := paramconfig_policy(p_seed);
    SELECT max(LockedUntil) INTO locked_until FROM LoginLocks WHERE UserId = p_id AND LockedUntil > now_secs;
    IF locked_until IS NOT NULL THEN
        outcome := 'Locked';
        RETURN;
    END IF;
    -- Digests are compared: how long that takes tells nothing of the key.
    IF stored.KeyParams <> 'unreadable' AND p_key IS NOT NULL
       AND encode(sha256(p_key), 'hex') = stored.KeyHash THEN
        DELETE FROM LoginFailures WHERE UserId = p_id;
        DELETE FROM LoginLocks WHERE UserId = p_id;
        outcome := 'SignedIn';
        RETURN;
    END IF;
    INSERT INTO LoginFailures (UserId, FailedAt) VALUES (p_id, now_secs);
    DELETE FROM LoginFailures WHERE UserId = p_id AND FailedAt <= now_secs - policy.FailureWindowMinutes * 60;
    SELECT count(*) INTO failures FROM LoginFailures WHERE UserId = p_id;
    outcome := 'WrongPassword';
    IF failures >= policy.MaxFailedLogins THEN
        -- Locked: the count starts afresh once the lock has run out.
        locked_until := now_secs + policy.LockMinutes * 60;
        DELETE FROM LoginFailures WHERE UserId = p_id;
        INSERT INTO LoginLocks (UserId, LockedUntil) VALUES (p_id, locked_until)
            ON CONFLICT (UserId) DO UPDATE SET LockedUntil = excluded.LockedUntil;
        locked_now := true;
    END IF;
END
$function$;

-- The account as a desk sees it: never its password.
CREATE OR REPLACE FUNCTION paramconfig_account(p_id text) RETURNS jsonb
LANGUAGE sql STABLE
AS $function$
    SELECT jsonb_build_object('UserId', UserId, 'UserName', UserName, 'DepId', coalesce(DepId, ''),
                              'DepName', coalesce(DepName, ''), 'Mobile', coalesce(Mobile, ''),
                              'RoleType', RoleType, 'RowVersion', RowVersion)
    FROM Operators WHERE UserId = p_id
$function$;

-- --- what a desk may call

-- The names of all accounts in ID order (the login's list), and the ID of a name.
CREATE OR REPLACE FUNCTION paramconfig_api.operator_names() RETURNS SETOF text
LANGUAGE sql STABLE SECURITY DEFINER
AS $function$ SELECT UserName FROM Operators ORDER BY UserId $function$;

CREATE OR REPLACE FUNCTION paramconfig_api.id_by_name(p_name text) RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER
AS $function$ SELECT UserId FROM Operators WHERE UserName = p_name ORDER BY UserId LIMIT 1 $function$;

-- How to stretch a password for an ID. For an ID that does not exist, an
-- Argon2id form with a salt made up from the ID, the same every time.
CREATE OR REPLACE FUNCTION paramconfig_api.key_params(p_id text) RETURNS text
LANGUAGE plpgsql STABLE SECURITY DEFINER
AS $function$
DECLARE
    params text;
BEGIN
    SELECT KeyParams INTO params FROM Operators WHERE UserId = p_id;
    IF FOUND THEN
        RETURN params;
    END IF;
    RETURN '$argon2id$v=19$m=65536,t=2,p=1$'
           || rtrim(encode(substring(sha256((SELECT Secret FROM ServerSecret WHERE Id = 1)
                                            || convert_to(coalesce(p_id, ''), 'UTF8')) FROM 1 FOR 16),
                           'base64'), '=');
END
$function$;

-- A sign-in: the check, counted; for a right key a new session, named on
-- this connection, and the account.
CREATE OR REPLACE FUNCTION paramconfig_api.sign_in(p_id text, p_key bytea, p_seed integer[]) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER
AS $function$
DECLARE
    checked record;
    token text;
    account_role integer;
BEGIN
    SELECT * INTO checked FROM paramconfig_check(p_id, p_key, p_seed);
    IF checked.outcome <> 'SignedIn' THEN
        RETURN jsonb_build_object('outcome', checked.outcome, 'lockedUntil', checked.locked_until,
                                  'lockedNow', checked.locked_now);
    END IF;
    -- The session this connection named before ends (another operator signs
    -- in at the idle lock); sessions long run out are cleared away.
    DELETE FROM Sessions
        WHERE LastUsed < clock_timestamp() - interval '7 days'
           OR TokenHash = paramconfig_token_hash();
    token := encode(sha256(convert_to(gen_random_uuid()::text || gen_random_uuid()::text, 'UTF8')), 'hex');
    SELECT RoleType INTO account_role FROM Operators WHERE UserId = p_id;
    INSERT INTO Sessions (TokenHash, UserId, RoleType, LastUsed, CheckedAt)
        VALUES (encode(sha256(convert_to(token, 'UTF8')), 'hex'), p_id, account_role, clock_timestamp(),
                clock_timestamp());
    PERFORM set_config('paramconfig.session', token, false);
    RETURN jsonb_build_object('outcome', 'SignedIn', 'token', token, 'account', paramconfig_account(p_id));
END
$function$;

-- A check of a password without a new session (the password change, the
-- administrator check, an approval, the idle lock): a right one for the
-- operator of this connection's session brings that session back.
CREATE OR REPLACE FUNCTION paramconfig_api.check_password(p_id text, p_key bytea, p_seed integer[])
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER
AS $function$
DECLARE
    checked record;
BEGIN
    SELECT * INTO checked FROM paramconfig_check(p_id, p_key, p_seed);
    IF checked.outcome = 'SignedIn' THEN
        UPDATE Sessions SET LastUsed = clock_timestamp(), CheckedAt = clock_timestamp()
            WHERE UserId = p_id
              AND TokenHash = paramconfig_token_hash();
    END IF;
    RETURN jsonb_build_object('outcome', checked.outcome, 'lockedUntil', checked.locked_until,
                              'lockedNow', checked.locked_now);
END
$function$;

CREATE OR REPLACE FUNCTION paramconfig_api.sign_out() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
AS $function$
BEGIN
    DELETE FROM Sessions
        WHERE TokenHash = paramconfig_token_hash();
    PERFORM set_config('paramconfig.session', '', false);
END
$function$;

-- A new password for the session's own account, within five minutes of a
-- right password in this session (another's is only ever reset, below).
CREATE OR REPLACE FUNCTION paramconfig_api.set_password(p_id text, p_params text, p_key bytea) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
AS $function$
DECLARE
    caller Sessions := paramconfig_session(false);
BEGIN
    IF p_id IS DISTINCT FROM caller.UserId THEN
        RAISE EXCEPTION 'Only its own operator changes a password; an administrator resets it.'
            USING ERRCODE = '42501';
    END IF;
    IF caller.CheckedAt < clock_timestamp() - interval '5 minutes' THEN
        RAISE EXCEPTION 'The password must be typed again before it is changed.' USING ERRCODE = '42501';
    END IF;
    IF p_params IS NULL OR p_params !~ '^\$argon2id\$v=19\$m=[0-9]{1,10},t=[0-9]{1,10},p=1\$[A-Za-z0-9+/]{11,}$'
       OR p_key IS NULL OR octet_length(p_key) <> 32 THEN
        RAISE EXCEPTION 'A password is sent stretched with Argon2id.' USING ERRCODE = '22023';
    END IF;
    UPDATE Operators SET KeyParams = p_params, KeyHash = encode(sha256(p_key), 'hex') WHERE UserId = p_id;
    RETURN FOUND;
END
$function$;

CREATE OR REPLACE FUNCTION paramconfig_api.find_operator(p_id text) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER
AS $function$
BEGIN
    PERFORM paramconfig_session(false);
    RETURN paramconfig_account(p_id);
END
$function$;

-- Every account, by ID, with the end of a lock in force (no password).
CREATE OR REPLACE FUNCTION paramconfig_api.list_operators()
RETURNS TABLE (UserId text, UserName text, DepId text, DepName text, Mobile text, RoleType integer,
               RowVersion integer, LockedUntil bigint)
LANGUAGE plpgsql SECURITY DEFINER
AS $function$
BEGIN
    PERFORM paramconfig_session(false);
    RETURN QUERY
        SELECT o.UserId, o.UserName, o.DepId, o.DepName, o.Mobile, o.RoleType, o.RowVersion, l.LockedUntil
        FROM Operators o LEFT JOIN LoginLocks l
            ON l.UserId = o.UserId AND l.LockedUntil > floor(extract(epoch FROM clock_timestamp()))
        ORDER BY o.UserId;
END
$function$;

CREATE OR REPLACE FUNCTION paramconfig_api.locked_until(p_id text) RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER
AS $function$
BEGIN
    PERFORM paramconfig_session(false);
    RETURN (SELECT max(LockedUntil) FROM LoginLocks
            WHERE UserId = p_id AND LockedUntil > floor(extract(epoch FROM clock_timestamp())));
END
$function$;

-- The limits in force (no session needed: the login reads the idle period),
-- and the shortest password, which the site settings keep (1 to 8; else the
-- seed's, else 6).
CREATE OR REPLACE FUNCTION paramconfig_api.login_policy(p_seed integer[]) RETURNS integer[]
LANGUAGE plpgsql SECURITY DEFINER
AS $function$
DECLARE
    policy LoginPolicy := paramconfig_policy(p_seed);
    stored text;
    shortest integer := 6;
BEGIN
    IF p_seed IS NOT NULL AND p_seed[5] BETWEEN 1 AND 8 THEN
        shortest := p_seed[5];
    END IF;
    SELECT Value INTO stored FROM SiteSettings WHERE Name = 'MinPasswordLength';
    IF stored ~ '^[1-8]$' THEN
        shortest := stored::integer;
    END IF;
    RETURN ARRAY[policy.MaxFailedLogins, policy.FailureWindowMinutes, policy.LockMinutes, policy.IdleMinutes,
                 shortest];
END
$function$;

CREATE OR REPLACE FUNCTION paramconfig_api.set_login_policy(p_values integer[], p_log jsonb) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
AS $function$
DECLARE
    caller Sessions := paramconfig_session(true);
BEGIN
    IF p_values IS NULL OR array_length(p_values, 1) <> 5 OR EXISTS (
           SELECT 1 FROM unnest(p_values[1:4]) v WHERE v IS NULL OR NOT v BETWEEN 1 AND 10000) THEN
        RAISE EXCEPTION 'Each lock-out value must be a whole number from 1 to 10000.' USING ERRCODE = '22023';
    END IF;
    IF p_values[5] IS NULL OR NOT p_values[5] BETWEEN 1 AND 8 THEN
        RAISE EXCEPTION 'The shortest password must have from 1 to 8 characters.' USING ERRCODE = '22023';
    END IF;
    INSERT INTO SiteSettings (Name, Value) VALUES ('MinPasswordLength', p_values[5]::text)
        ON CONFLICT (Name) DO UPDATE SET Value = excluded.Value;
    INSERT INTO LoginPolicy (Id, MaxFailedLogins, FailureWindowMinutes, LockMinutes, IdleMinutes)
        VALUES (1, p_values[1], p_values[2], p_values[3], p_values[4])
        ON CONFLICT (Id) DO UPDATE SET MaxFailedLogins = excluded.MaxFailedLogins,
            FailureWindowMinutes = excluded.FailureWindowMinutes, LockMinutes = excluded.LockMinutes,
            IdleMinutes = excluded.IdleMinutes;
    PERFORM paramconfig_log(p_log, caller.UserId, NULL, NULL);
END
$function$;

CREATE OR REPLACE FUNCTION paramconfig_api.name_taken(p_name text, p_except text) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
AS $function$
BEGIN
    PERFORM paramconfig_session(false);
    RETURN EXISTS (SELECT 1 FROM Operators WHERE UserName = p_name AND UserId <> coalesce(p_except, ''));
END
$function$;

-- The highest ID ever given, from the counter and every row naming an operator.
CREATE OR REPLACE FUNCTION paramconfig_highest_id() RETURNS bigint
LANGUAGE sql STABLE
AS $function$
    SELECT greatest(
        (SELECT max(coalesce(nullif(substring(ltrim(UserId) FROM '^[0-9]{1,17}'), ''), '0')::bigint)
         FROM Operators),
        (SELECT max(Value) FROM Counters WHERE Name = 'HighestOperatorId'),
        (SELECT max(coalesce(nullif(substring(ltrim(UserId) FROM '^[0-9]{1,17}'), ''), '0')::bigint)
         FROM LogOper),
        (SELECT max(coalesce(nullif(substring(ltrim(UserId) FROM '^[0-9]{1,17}'), ''), '0')::bigint)
         FROM UploadHistory),
        0)
$function$;

CREATE OR REPLACE FUNCTION paramconfig_api.next_operator_id() RETURNS text
LANGUAGE plpgsql SECURITY DEFINER
AS $function$
BEGIN
    PERFORM paramconfig_session(false);
    RETURN lpad((paramconfig_highest_id() + 1)::text, 3, '0');
END
$function$;

CREATE OR REPLACE FUNCTION paramconfig_api.row_of_operator(p_id text) RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER
AS $function$
BEGIN
    PERFORM paramconfig_session(false);
    IF NOT EXISTS (SELECT 1 FROM Operators WHERE UserId = p_id) THEN
        RETURN -1;
    END IF;
    RETURN (SELECT count(*) FROM Operators WHERE UserId < p_id);
END
$function$;

-- Adds an account with its first password. With p_propose, an ID another
-- desk took meanwhile gives way to the next free one. Returns the ID given.
CREATE OR REPLACE FUNCTION paramconfig_api.add_operator(p_account jsonb, p_params text, p_key bytea,
                                                        p_propose boolean, p_log jsonb) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER
AS $function$
DECLARE
    caller Sessions := paramconfig_session(true);
    id text := p_account ->> 'UserId';
    id_number bigint;
BEGIN
    IF p_params IS NULL OR p_params !~ '^\$argon2id\$v=19\$m=[0-9]{1,10},t=[0-9]{1,10},p=1\$[A-Za-z0-9+/]{11,}$'
       OR p_key IS NULL OR octet_length(p_key) <> 32 THEN
        RAISE EXCEPTION 'A password is sent stretched with Argon2id.' USING ERRCODE = '22023';
    END IF;
    IF id IS NULL OR (p_account ->> 'RoleType') IS NULL OR (p_account ->> 'UserName') IS NULL THEN
        RAISE EXCEPTION 'An account needs an ID, a name and a role.' USING ERRCODE = '22023';
    END IF;
    PERFORM pg_advisory_xact_lock(1346568195, hashtext(''));
    IF p_propose AND EXISTS (SELECT 1 FROM Operators WHERE UserId = id) THEN
        id := lpad((paramconfig_highest_id() + 1)::text, 3, '0');
    END IF;
    INSERT INTO Operators (UserId, UserName, DepId, DepName, Mobile, RoleType, KeyParams, KeyHash)
        VALUES (id, p_account ->> 'UserName', coalesce(p_account ->> 'DepId', ''),
                coalesce(p_account ->> 'DepName', ''), coalesce(p_account ->> 'Mobile', ''),
                (p_account ->> 'RoleType')::integer, p_params, encode(sha256(p_key), 'hex'));
    id_number := coalesce(nullif(substring(ltrim(id) FROM '^[0-9]{1,17}'), ''), '0')::bigint;
    INSERT INTO Counters (Name, Value) VALUES ('HighestOperatorId', id_number)
        ON CONFLICT (Name) DO UPDATE SET Value = greatest(Counters.Value, excluded.Value);
    -- Whatever the guard still held for the ID belonged to an older account.
    DELETE FROM LoginFailures WHERE UserId = id;
    DELETE FROM LoginLocks WHERE UserId = id;
    PERFORM paramconfig_log(p_log, caller.UserId, id, id);
    RETURN id;
END
$function$;

-- Writes an account's details (never its password or its own role by its
-- operator) when it is still at the version read: 'written', 'changed'
-- (saved by someone else meanwhile: nothing written) or 'missing'.
CREATE OR REPLACE FUNCTION paramconfig_api.update_operator(p_account jsonb, p_log jsonb) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER
AS $function$
DECLARE
    caller Sessions := paramconfig_session(true);
    id text := p_account ->> 'UserId';
BEGIN
    IF id = caller.UserId AND (p_account ->> 'RoleType')::integer <> caller.RoleType THEN
        RAISE EXCEPTION 'No administrator changes the role of their own ID.' USING ERRCODE = '42501';
    END IF;
    UPDATE Operators SET UserName = p_account ->> 'UserName', DepName = coalesce(p_account ->> 'DepName', ''),
                         DepId = coalesce(p_account ->> 'DepId', ''), Mobile = coalesce(p_account ->> 'Mobile', ''),
                         RoleType = (p_account ->> 'RoleType')::integer, RowVersion = RowVersion + 1
        WHERE UserId = id AND RowVersion = (p_account ->> 'RowVersion')::integer;
    IF FOUND THEN
        PERFORM paramconfig_log(p_log, caller.UserId, id, NULL);
        RETURN 'written';
    END IF;
    IF EXISTS (SELECT 1 FROM Operators WHERE UserId = id) THEN
        RETURN 'changed';
    END IF;
    RETURN 'missing';
END
$function$;

-- Removes an account with its guard rows and sessions; never the caller's own.
CREATE OR REPLACE FUNCTION paramconfig_api.delete_operator(p_id text, p_log jsonb) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
AS $function$
DECLARE
    caller Sessions := paramconfig_session(true);
BEGIN
    IF p_id = caller.UserId THEN
        RAISE EXCEPTION 'No administrator deletes their own ID.' USING ERRCODE = '42501';
    END IF;
    DELETE FROM Operators WHERE UserId = p_id;
    IF NOT FOUND THEN
        RETURN false;
    END IF;
    DELETE FROM LoginFailures WHERE UserId = p_id;
    DELETE FROM LoginLocks WHERE UserId = p_id;
    DELETE FROM Sessions WHERE UserId = p_id;
    PERFORM paramconfig_log(p_log, caller.UserId, p_id, NULL);
    RETURN true;
END
$function$;

-- Ends the lock of another's ID before its time; false when it is not locked.
CREATE OR REPLACE FUNCTION paramconfig_api.unlock_operator(p_id text, p_log jsonb) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
AS $function$
DECLARE
    caller Sessions := paramconfig_session(true);
BEGIN
    IF p_id = caller.UserId THEN
        RAISE EXCEPTION 'No administrator unlocks their own ID.' USING ERRCODE = '42501';
    END IF;
    PERFORM pg_advisory_xact_lock(1346568194, hashtext(p_id));
    IF NOT EXISTS (SELECT 1 FROM LoginLocks
                   WHERE UserId = p_id AND LockedUntil > floor(extract(epoch FROM clock_timestamp()))) THEN
        RETURN false;
    END IF;
    DELETE FROM LoginFailures WHERE UserId = p_id;
    DELETE FROM LoginLocks WHERE UserId = p_id;
    PERFORM paramconfig_log(p_log, caller.UserId, p_id, NULL);
    RETURN true;
END
$function$;

-- Gives another's account the default password back (its holder must choose
-- a new one at the next sign-in), ends its lock and its sessions, and logs it.
CREATE OR REPLACE FUNCTION paramconfig_api.reset_password(p_id text, p_params text, p_key bytea, p_log jsonb)
RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
AS $function$
DECLARE
    caller Sessions := paramconfig_session(true);
BEGIN
    IF p_id = caller.UserId THEN
        RAISE EXCEPTION 'No administrator resets their own password: it is changed with the old one.'
            USING ERRCODE = '42501';
    END IF;
    IF p_params IS NULL OR p_params !~ '^\$argon2id\$v=19\$m=[0-9]{1,10},t=[0-9]{1,10},p=1\$[A-Za-z0-9+/]{11,}$'
       OR p_key IS NULL OR octet_length(p_key) <> 32 THEN
        RAISE EXCEPTION 'A password is sent stretched with Argon2id.' USING ERRCODE = '22023';
    END IF;
    UPDATE Operators SET KeyParams = p_params, KeyHash = encode(sha256(p_key), 'hex') WHERE UserId = p_id;
    IF NOT FOUND THEN
        RETURN false;
    END IF;
    DELETE FROM LoginFailures WHERE UserId = p_id;
    DELETE FROM LoginLocks WHERE UserId = p_id;
    DELETE FROM Sessions WHERE UserId = p_id;
    PERFORM paramconfig_log(p_log, caller.UserId, p_id, NULL);
    RETURN true;
END
$function$;

-- Approves a profile in the name of the session's administrator, who typed
-- the password again within the last five minutes. The row that tells it
-- names the approval by its number where the words hold the mark for it.
CREATE OR REPLACE FUNCTION paramconfig_api.approve_profile(p_path text, p_sha256 text, p_signed_at text,
                                                           p_signed_utc text, p_log jsonb) RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER
AS $function$
DECLARE
    caller Sessions := paramconfig_session(true);
    approval bigint;
BEGIN
    IF caller.CheckedAt < clock_timestamp() - interval '5 minutes' THEN
        RAISE EXCEPTION 'The password must be typed again before a profile is approved.' USING ERRCODE = '42501';
    END IF;
    IF p_sha256 IS NULL OR p_sha256 !~ '^[0-9a-f]{64}$' OR p_path IS NULL THEN
        RAISE EXCEPTION 'An approval names a profile and its SHA-256.' USING ERRCODE = '22023';
    END IF;
    INSERT INTO ProfileApprovals (SignerId, SignerName, SignedAt, SignedUtc, Meaning, ProfilePath, Sha256)
        VALUES (caller.UserId,
                (SELECT btrim(UserName, E' \t\n\r\f\x0b') FROM Operators WHERE UserId = caller.UserId),
                p_signed_at, p_signed_utc, 'approved', p_path, p_sha256)
        RETURNING Id INTO approval;
    PERFORM paramconfig_log(p_log, caller.UserId, NULL, approval::text);
    RETURN approval;
END
$function$;

-- Stores a site setting an administrator changed, with the row that tells it.
CREATE OR REPLACE FUNCTION paramconfig_api.set_site_setting(p_name text, p_value text, p_log jsonb)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
AS $function$
DECLARE
    caller Sessions := paramconfig_session(true);
BEGIN
    IF p_name IS DISTINCT FROM 'OnlyApprovedProfiles' OR p_value IS NULL OR p_value NOT IN ('0', '1') THEN
        RAISE EXCEPTION 'No such site setting or value.' USING ERRCODE = '22023';
    END IF;
    INSERT INTO SiteSettings (Name, Value) VALUES (p_name, p_value)
        ON CONFLICT (Name) DO UPDATE SET Value = excluded.Value;
    PERFORM paramconfig_log(p_log, caller.UserId, NULL, NULL);
END
$function$;

-- Every function finds the tables in the schema they were made in, and
-- never in one a caller could put first; only the roles given them may call
-- those of paramconfig_api, and nobody else the helpers.
DO $do$
DECLARE
    fn record;
BEGIN
    FOR fn IN
        SELECT p.oid::regprocedure AS signature, n.nspname = 'paramconfig_api' AS api
        FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
        WHERE (n.nspname = 'paramconfig_api' OR (n.nspname = current_schema() AND p.proname LIKE 'paramconfig\_%'))
    LOOP
        EXECUTE format('ALTER FUNCTION %s SET search_path = %I, pg_temp', fn.signature, current_schema());
        EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', fn.signature);
    END LOOP;
END
$do$;

-- Rights on the accounts' tables, as an earlier set-up gave the desks, are
-- taken away: from now on a desk reaches them only through the functions.
DO $do$
DECLARE
    granted record;
BEGIN
    FOR granted IN
        SELECT DISTINCT c.relname AS tablename,
               CASE WHEN g.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(g.grantee)) END AS grantee
        FROM pg_class c, aclexplode(c.relacl) g
        WHERE c.relnamespace = current_schema()::regnamespace
          AND c.relname IN ('operators', 'loginfailures', 'loginlocks', 'loginpolicy', 'counters', 'sessions',
                            'serversecret')
          AND g.grantee <> c.relowner
    LOOP
        EXECUTE format('REVOKE ALL ON %I FROM %s', granted.tablename, granted.grantee);
    END LOOP;
END
$do$;

-- Approvals and site settings are read by the desks, and written only
-- through the functions above.
DO $do$
DECLARE
    granted record;
BEGIN
    FOR granted IN
        SELECT DISTINCT c.relname AS tablename,
               CASE WHEN g.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(g.grantee)) END AS grantee
        FROM pg_class c, aclexplode(c.relacl) g
        WHERE c.relnamespace = current_schema()::regnamespace
          AND c.relname IN ('profileapprovals', 'sitesettings')
          AND g.grantee <> c.relowner
          AND g.privilege_type IN ('INSERT', 'UPDATE', 'DELETE', 'TRUNCATE')
    LOOP
        EXECUTE format('REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON %I FROM %s', granted.tablename,
                       granted.grantee);
    END LOOP;
END
$do$;
